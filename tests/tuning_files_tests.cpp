// The readers of filter text files (REW, Equalizer APO) and of measurements, and the
// measurement at the graph's columns.
#include "tuning/filter_file.h"
#include "tuning/measurement.h"

#include "graph/geometry.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using tuning::FilterKind;

namespace {

// A row of the tables that ExpectFilters compares with what the reader returned. The line counts
// from 1 over the whole text, headings and empty lines included. An empty slopeDb means that the
// type was written without a slope, which is not the same as a slope of 0.
struct ExpectedFilter {
    int line;
    FilterKind kind;
    const char* type;
    double fc;
    double gainDb;
    double q;
    std::optional<double> slopeDb;
};

// Compares in file order, so a filter that is missing or out of place fails the test. A failed
// ASSERT in here leaves this helper and not the test that called it: a test that goes on to index
// file.filters has to assert the size itself, as ReadsFcInKilohertz does.
void ExpectFilters(const tuning::FilterFile& file, const std::vector<ExpectedFilter>& expected) {
    ASSERT_EQ(file.filters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const tuning::FileFilter& f = file.filters[i];
        const ExpectedFilter& e = expected[i];
        SCOPED_TRACE(e.type);
        EXPECT_EQ(f.line, e.line);
        EXPECT_EQ(f.kind, e.kind);
        EXPECT_EQ(f.type, e.type);
        // The numbers may differ by up to 4 units in the last place, which allows for decimal
        // fractions. The slope below is compared exactly, and an empty optional equals nothing but
        // another empty one.
        EXPECT_DOUBLE_EQ(f.fc, e.fc);
        EXPECT_DOUBLE_EQ(f.gainDb, e.gainDb);
        EXPECT_DOUBLE_EQ(f.q, e.q);
        EXPECT_EQ(f.slopeDb, e.slopeDb);
    }
}

// Puts the problems into one string, a "line: why" per row, so that a single comparison covers
// their number, order and wording, and a failure prints the whole list. No problems give "", which
// is what tests of good input expect.
std::string Problems(const std::vector<tuning::LineProblem>& problems) {
    std::string out;
    for (const auto& p : problems) {
        out.append(std::to_string(p.line));
        out.append(": ");
        out.append(p.why);
        out.append("\n");
    }
    return out;
}

// The graph's level of a level in dB: 40 ln(m) / ln(101) with 20 log10(m) dB.
double Level(double db) {
    // With m = 10^(dB/20), ln(m) is dB * ln(10) / 20, and the 40 of the formula leaves 2 * dB *
    // ln(10) / ln(101). For example, 6 dB gives about 5.987, so a level is slightly less than its
    // dB value.
    return db * 2 * std::log(10.0) / std::log(101.0);
}

tuning::Measurement Points(const std::vector<tuning::MeasurementPoint>& points) {
    tuning::Measurement m;
    m.points = points;
    return m;
}

// ASCII text as UTF-16 with its byte order mark.
std::string Utf16(std::string_view ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // The added zero byte is the high half of the code unit: 'A' becomes 00 41 in big endian and
    // 41 00 in little endian. This holds for ASCII alone. The two UTF-8 bytes of an umlaut would
    // become two separate characters, so the test that needs one patches it in afterwards.
    for (char c : ascii) {
        if (bigEndian)
            out.push_back('\0');
        out.push_back(c);
        if (!bigEndian)
            out.push_back('\0');
    }
    return out;
}

} // namespace

TEST(FileText, NumbersAndLines) {
    struct NumberCase {
        const char* text;
        std::optional<double> value;
    };
    // An empty value means refused. The text has to be a number from end to end: a blank in front,
    // a unit behind, a second sign, an exponent without digits or a value too large for a double
    // (1e999) refuses all of it, and no leading part is kept. "1,5" is refused here, although
    // ReadMeasurement accepts decimal commas.
    const NumberCase numbers[] = {
        {"-6.5", -6.5}, {"+3", 3.0},        {"1e3", 1000.0}, {".5", 0.5}, {"+-1", {}}, {"1e", {}},
        {"inf", {}},    {"nan", {}},        {"", {}},        {"1,5", {}}, {" 1", {}},  {"12dB", {}},
        {"1e999", {}},  {"-0.001", -0.001}, {"0x10", {}},    {"++1", {}},
    };
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tuning::FileNumber(c.text), c.value);
    }

    using Lines = std::vector<std::string_view>;
    // CR LF is one line end, and so is a lone CR or a lone LF. An end of line closes its line and
    // opens no further one: "a\n" is one line, "a\n\n" is two. Line numbers in the problems depend
    // on this count.
    EXPECT_EQ(tuning::TextLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(tuning::TextLines("a\n"), (Lines{"a"}));
    EXPECT_EQ(tuning::TextLines("a\n\n"), (Lines{"a", ""}));
    EXPECT_EQ(tuning::TextLines("\r\n\r\n"), (Lines{"", ""}));
    EXPECT_EQ(tuning::TextLines("\xEF\xBB\xBFx\n"), (Lines{"x"}));
    EXPECT_TRUE(tuning::TextLines("").empty());
}

TEST(FilterText, ReadsRewExportWithEveryType) {
    const std::string text = R"(Filter Settings file

Room EQ V5.20
Dated: 25-Dec-2026 10:00:00

Notes:

Equaliser: Generic
Average type: RMS average
Filter  1: ON  PK       Fc   45.0 Hz  Gain  -6.0 dB  Q  4.00
Filter  2: ON  LS       Fc  100.0 Hz  Gain   3.0 dB
Filter  3: ON  HS 12dB  Fc  8000 Hz  Gain  -2.0 dB
Filter  4: ON  LSC      Fc  80 Hz  Gain  4.0 dB  Q  0.70
Filter  5: OFF None
Filter  6: ON  None
Filter  7: ON  LP       Fc  2000 Hz
Filter  8: ON  HPQ      Fc  80 Hz  Q 0.5
Filter  9: ON  HSC      Fc  6000 Hz  Gain 1.5 dB
Filter 10: ON  LS 6dB   Fc  120 Hz  Gain  -3 dB
Filter 11: ON  PEQ      Fc  1000 Hz  Gain 2 dB  Q 1.41
Filter 12: ON  HP       Fc  30 Hz
Filter 13: ON  LPQ      Fc  12000 Hz  Q 0.9
Filter 14: OFF PK       Fc  500 Hz  Gain 3 dB  Q 2
)";
    const tuning::FilterFile file = tuning::ReadFilterText(text);
    EXPECT_EQ(Problems(file.problems), "");
    EXPECT_FALSE(file.preampDb);
    ExpectFilters(file, {
                            {10, FilterKind::Peak, "PK", 45, -6, 4, {}},
                            {11, FilterKind::LowShelf, "LS", 100, 3, 0.7071, {}},
                            {12, FilterKind::HighShelf, "HS 12dB", 8000, -2, 0.7071, 12.0},
                            {13, FilterKind::LowShelf, "LSC", 80, 4, 0.7, {}},
                            {16, FilterKind::LowPass, "LP", 2000, 0, 0.7071, {}},
                            {17, FilterKind::HighPass, "HPQ", 80, 0, 0.5, {}},
                            {18, FilterKind::HighShelf, "HSC", 6000, 1.5, 0.7071, {}},
                            {19, FilterKind::LowShelf, "LS 6dB", 120, -3, 0.7071, 6.0},
                            {20, FilterKind::Peak, "PEQ", 1000, 2, 1.41, {}},
                            {21, FilterKind::HighPass, "HP", 30, 0, 0.7071, {}},
                            {22, FilterKind::LowPass, "LPQ", 12000, 0, 0.9, {}},
                        });
}

TEST(FilterText, ReadsEqualizerApoConfigWithPreampsAndSlopes) {
    const std::string text = "# Equalizer APO configuration\n"
                             "Preamp: -6.2 dB\n"
                             "Filter: ON PK Fc 110 Hz Gain -8.5 dB Q 6.5\n"
                             "Filter 2: ON LSC 6 dB Fc 100 Hz Gain 5 dB\n"
                             "filter 3: on hsc   12dB fc 9000hz gain -2db\n"
                             "Filter 4: ON PK Fc +250 Hz Gain +1.5dB Q 2\n"
                             "\tFilter 5 : ON  HSC Fc 5000 Hz Gain 2 dB Q 1.2  \n"
                             "Channel: L\n"
                             "Preamp: -1dB\n";
    const tuning::FilterFile file = tuning::ReadFilterText(text);
    EXPECT_EQ(Problems(file.problems), "");
    ASSERT_TRUE(file.preampDb);
    // Equalizer APO applies every preamp line.
    EXPECT_DOUBLE_EQ(*file.preampDb, -7.2);
    // The type is reported as the file spells it, with its case kept and runs of blanks reduced to
    // one: "hsc   12dB" becomes "hsc 12dB", and "LSC 6 dB" keeps the blank before its unit. The
    // kind and the slope are what the rest is read by.
    ExpectFilters(file, {
                            {3, FilterKind::Peak, "PK", 110, -8.5, 6.5, {}},
                            {4, FilterKind::LowShelf, "LSC 6 dB", 100, 5, 0.7071, 6.0},
                            {5, FilterKind::HighShelf, "hsc 12dB", 9000, -2, 0.7071, 12.0},
                            {6, FilterKind::Peak, "PK", 250, 1.5, 2, {}},
                            {7, FilterKind::HighShelf, "HSC", 5000, 2, 1.2, {}},
                        });
}

TEST(FilterText, LinesThatCarryNoFilterAreNotReported) {
    // These are near misses of a filter line. "FilterBank" has a complete filter behind its colon
    // but the wrong first word, and "OFF BP junk" is not read past the OFF, although an ON BP is a
    // problem. Each line is read as a file of its own, so none can affect the next.
    const char* const lines[] = {
        "Filter Settings file",
        "Filter 2nd order settings",
        "Filters: 3",
        "FilterBank: ON PK Fc 100 Hz Gain 1 dB Q 1",
        "# Filter 1: ON BP Fc 100 Hz",
        "* Filter 1: ON BP Fc 100 Hz",
        "; Filter 1: ON BP Fc 100 Hz",
        "Filter 5: OFF BP junk",
        "Filter 6: ON None",
        "filter 7: on NONE",
        "Filter 8: off",
        "Preamp gain was 3 dB",
        "Channel: L",
        "GraphicEQ: 25 -3; 40 2",
        "   ",
        "",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const tuning::FilterFile file = tuning::ReadFilterText(line);
        EXPECT_TRUE(file.filters.empty());
        EXPECT_EQ(Problems(file.problems), "");
        EXPECT_FALSE(file.preampDb);
    }
}

TEST(FilterText, ReportsUnusableLinesWithTheirNumbers) {
    struct Case {
        const char* line;
        const char* why; // a part of it
    };
    // The upper end of the Fc range is exclusive, as 48000 Hz itself is refused. A range is
    // checked after the unit is applied, so 100kHz is reported as 100000 Hz. The prefix k belongs
    // to Hz alone, which is why "1kdB" and "1 kdB" fail, and "1,000" is not taken for a thousand.
    const Case cases[] = {
        {"Filter 1: ON BP Fc 100 Hz Q 1", "type BP is not supported"},
        {"Filter 2: ON NO Fc 100 Hz", "type NO is not supported"},
        {"Filter 3: ON LSQ Fc 100 Hz Gain 2 dB Q 1", "type LSQ is not supported"},
        {"Filter 4: ON AP Fc 100 Hz", "type AP is not supported"},
        {"Filter 4: ON PK Fc 0.5 Hz Gain 1 dB Q 1", "Fc 0.5 Hz is out of range (1 to 48000 Hz)"},
        {"Filter 4: ON LP Fc 48000 Hz", "Fc 48000 Hz is out of range"},
        {"Filter 5: ON PK Fc 100 Hz Gain 20 dB Q 1", "Gain 20 dB is out of range (-24 to 12 dB)"},
        {"Filter 5: ON LS Fc 100 Hz Gain -24.5 dB", "Gain -24.5 dB is out of range"},
        {"Filter 6: ON PK Fc 100 Hz Gain 1 dB Q 0", "Q 0 is out of range (0.001 to 100)"},
        {"Filter 6: ON HPQ Fc 100 Hz Q 101", "Q 101 is out of range"},
        {"Filter 7: ON PK Fc 100 Hz Gain 1 dB", "no Q"},
        {"Filter 7: ON LPQ Fc 100 Hz", "no Q"},
        {"Filter 7: ON PK Gain 1 dB Q 1", "no Fc"},
        {"Filter 7: ON LS Fc 100 Hz", "no gain"},
        {"Filter 8: ON PK Fc 100 Hz Gain abc dB Q 1", "expected a number, got \"abc\""},
        {"Filter 8: ON PK Fc nan Hz Gain 1 dB Q 1", "expected a number, got \"nan\""},
        {"Filter 8: ON PK Fc 1,000 Hz Gain 1 dB Q 1", "expected a number, got \"1,000\""},
        {"Filter 8: ON PK Fc 100kHz Gain 1 dB Q 1", "Fc 100000 Hz is out of range"},
        {"Filter 8: ON PK Fc 1 MHz Gain 1 dB Q 1", "\"MHz\" is not understood"},
        {"Filter 8: ON PK Fc 1kdB Gain 1 dB Q 1", "expected a number, got \"1kdB\""},
        {"Filter 8: ON PK Fc 1 Hz Gain 1 kdB Q 1", "\"kdB\" is not understood"},
        {"Filter 8: ON PK Fc 100 Hz Gain 1 dB Q", "no number after Q"},
        {"Filter 9: ON PK Fc 100 Hz Gain 1 dB BW Oct 0.5", "bandwidth is not supported; give Q"},
        {"Filter 9: ON LS 9dB Fc 100 Hz Gain 1 dB",
         "a slope of 9 dB is not supported; 6 dB and 12 dB are"},
        {"Filter 9: ON PK 6dB Fc 100 Hz Gain 1 dB Q 1", "type PK takes no slope"},
        {"Filter 9: ON LS Fc 100 Hz Gain 1 dB Q 2", "type LS takes no Q; LSC does"},
        {"Filter 9: ON LP Fc 100 Hz Q 2", "type LP takes no Q; LPQ does"},
        {"Filter 9: ON HP Fc 100 Hz Gain 3 dB", "type HP takes no gain"},
        {"Filter 9: ON LSC 6dB Fc 100 Hz Gain 1 dB Q 0.7", "a slope or a Q, not both"},
        {"Filter 9: ON PK Fc 100 Hz Fc 200 Hz Gain 1 dB Q 1", "Fc is given twice"},
        {"Filter 9: ON PK Fc 100 Hz Gain 1 dB Q 1 Width 2", "\"Width\" is not understood"},
        {"Filter 10:", "no ON or OFF"},
        {"Filter 10: MAYBE PK Fc 100 Hz", "\"MAYBE\" is neither ON nor OFF"},
        {"Filter: ON", "no filter type"},
        {"Filter 11 ON PK Fc 100 Hz Gain 1 dB Q 1", "no colon"},
        {"Preamp: loud", "expected a number, got \"loud\""},
        {"Preamp:", "no gain"},
        {"Preamp: -3 dB extra", "\"extra\" is not understood"},
    };
    // Behind a heading, with a good filter between the bad ones: every bad line is reported
    // with its own number, and nothing of it is taken.
    std::string text = "Filter Settings file\n";
    // Every case has to produce exactly one problem, since problems and cases are paired by index
    // below. A new case with two separate complaints would shift all that follow it. The usable
    // filter goes in behind the last case and shows that reading continues after bad lines.
    for (const Case& c : cases) {
        text.append(c.line);
        text.append("\n");
    }
    text.append("Filter 99: ON PK Fc 1000 Hz Gain -3 dB Q 2\n");
    const tuning::FilterFile file = tuning::ReadFilterText(text);
    constexpr int kFirstCaseLine = 2;
    ASSERT_EQ(file.filters.size(), 1u);
    EXPECT_EQ(file.filters[0].line, kFirstCaseLine + static_cast<int>(std::size(cases)));
    // This covers the Preamp lines among the cases. "Preamp: -3 dB extra" starts with a readable
    // gain, but the line is dropped as a whole and adds nothing.
    EXPECT_FALSE(file.preampDb);
    ASSERT_EQ(file.problems.size(), std::size(cases)) << Problems(file.problems);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(file.problems[i].line, kFirstCaseLine + static_cast<int>(i));
        // The table holds part of the message, so the search is for a substring. The full message
        // is printed on failure.
        EXPECT_NE(file.problems[i].why.find(cases[i].why), std::string::npos)
            << file.problems[i].why;
    }
}

TEST(FilterText, NumbersLinesOverCrLfAndCr) {
    // The byte order mark is a literal of its own because a hex escape takes in every hex digit
    // that follows: written together, the F of "Filter" would become part of \xBF. The text mixes
    // all three line ends, and its last line has none.
    const std::string text = "\xEF\xBB\xBF"
                             "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\r\n"
                             "Filter 2: ON LP Fc 2000 Hz\r"
                             "Filter 3: ON BP Fc 100 Hz\n"
                             "\r\n"
                             "Filter 5: ON HP Fc 40 Hz";
    const tuning::FilterFile file = tuning::ReadFilterText(text);
    ASSERT_EQ(file.filters.size(), 3u);
    EXPECT_EQ(file.filters[0].line, 1);
    EXPECT_EQ(file.filters[1].line, 2);
    EXPECT_EQ(file.filters[2].line, 5);
    EXPECT_EQ(file.filters[2].kind, FilterKind::HighPass);
    EXPECT_DOUBLE_EQ(file.filters[2].fc, 40);
    ASSERT_EQ(file.problems.size(), 1u);
    EXPECT_EQ(file.problems[0].line, 3);
}

TEST(FilterText, RefusesFilesLargerThanOneMiB) {
    std::string text = "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\n#";
    text.resize(tuning::kFilterFileMaxBytes, '#');
    const tuning::FilterFile largest = tuning::ReadFilterText(text);
    EXPECT_EQ(largest.filters.size(), 1u);
    EXPECT_TRUE(largest.problems.empty());

    text.push_back('#');
    const tuning::FilterFile refused = tuning::ReadFilterText(text);
    EXPECT_TRUE(refused.filters.empty());
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_EQ(refused.problems[0].line, 0);
    EXPECT_EQ(refused.problems[0].why, "the file is larger than 1 MiB");
}

// An Fc in kHz, attached or as a word of its own, is read as the Hz it is, exactly.
TEST(FilterText, ReadsFcInKilohertz) {
    const std::string text = "Filter 1: ON PK Fc 1.2 kHz Gain -3 dB Q 2\n"
                             "Filter 2: ON PK Fc 3.3kHz Gain 2 dB Q 1\n"
                             "Filter 3: ON LP Fc 12.5 KHZ\n"
                             "Filter 4: ON HP Fc 0.04e0 kHz\n"
                             "Filter 5: ON PK Fc 50 kHz Gain 1 dB Q 1\n";
    // Filter 5 is missing from the expected list because 50 kHz is converted first and then fails
    // the range check as 50000 Hz. Filter 4 has an exponent as well as the prefix: 0.04e0 kHz is
    // 40 Hz.
    const tuning::FilterFile file = tuning::ReadFilterText(text);
    ExpectFilters(file, {
                            {1, FilterKind::Peak, "PK", 1200, -3, 2, {}},
                            {2, FilterKind::Peak, "PK", 3300, 2, 1, {}},
                            {3, FilterKind::LowPass, "LP", 12500, 0, 0.7071, {}},
                            {4, FilterKind::HighPass, "HP", 40, 0, 0.7071, {}},
                        });
    ASSERT_EQ(file.filters.size(), 4u);
    // Exact equality on purpose: ExpectFilters lets a few units in the last place pass, so a small
    // rounding error in the conversion to Hz would go unnoticed there.
    EXPECT_EQ(file.filters[0].fc, 1200.0) << "not 1.2 * 1000";
    EXPECT_EQ(file.filters[1].fc, 3300.0);
    EXPECT_EQ(Problems(file.problems), "5: Fc 50000 Hz is out of range (1 to 48000 Hz)\n");
}

// UTF-16 of either byte order reads as its UTF-8 does; bytes that are no text give one
// problem for the file.
TEST(FileText, ReadsUtf16AndRefusesBytesThatAreNoText) {
    // This is the UTF-8 text that both byte orders must decode to, byte for byte. The literal is
    // cut before "che" because c is a hex digit and would otherwise be read into the escape \xBC.
    const std::string rew = "Filter Settings file\r\n"
                            "Notes: K\xC3\xBC"
                            "che\r\n"
                            "Filter  1: ON  PK       Fc    110 Hz  Gain  -8.5 dB  Q 6.500\r\n"
                            "Filter  2: ON  LP       Fc   2000 Hz\r\n";
    std::string ascii = rew;
    // Changed in place: GCC 12 warns falsely (-Wrestrict) on replace() here, at -O2 and with
    // _FORTIFY_SOURCE at -O3.
    const std::size_t umlaut = ascii.find("\xC3\xBC");
    // The two bytes of the umlaut are reduced to a single 'u', so that Utf16 gets pure ASCII and
    // the place to patch is one code unit wide.
    ascii[umlaut] = 'u';
    ascii.erase(umlaut + 1, 1);
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        std::string utf16 = Utf16(ascii, big);
        // "ü" as U+00FC.
        const std::size_t u = utf16.find(big ? std::string("\0u", 2) : std::string("u\0", 2));
        // The first 'u' of the text is the one in "Kuche", so the search finds the right unit.
        // U+00FC has a high byte of 0, and changing the low byte is enough: it is the second byte
        // of the pair in big endian and the first in little endian.
        utf16[big ? u + 1 : u] = '\xFC';
        EXPECT_EQ(tuning::DecodedText(utf16), rew);
        const tuning::FilterFile file = tuning::ReadFilterText(utf16);
        EXPECT_EQ(Problems(file.problems), "");
        ExpectFilters(file, {
                                {3, FilterKind::Peak, "PK", 110, -8.5, 6.5, {}},
                                {4, FilterKind::LowPass, "LP", 2000, 0, 0.7071, {}},
                            });
        // The measurement reader has to decode the same way. The "81,5" also needs the decimal
        // comma recognised, although the row before it has whole numbers and gives no hint.
        const tuning::Measurement m =
            tuning::ReadMeasurement(Utf16("* REW\r\n20 80\r\n20000 81,5\r\n", big));
        EXPECT_EQ(Problems(m.problems), "");
        ASSERT_EQ(m.points.size(), 2u);
        EXPECT_DOUBLE_EQ(m.points[1].db, 81.5);
    }
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end. The units D83D DE00 form one character, U+1F600, which takes four bytes in UTF-8. The
    // lone D800 becomes the replacement character U+FFFD, and the x behind it is kept.
    EXPECT_EQ(tuning::DecodedText(std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8x\0", 10)),
              "\xF0\x9F\x98\x80\xEF\xBF\xBDx")
        << "a pair, then an unpaired surrogate";
    // Without a UTF-16 mark the bytes pass through unchanged, apart from a UTF-8 mark, which is
    // removed. A lone 0xB5 is not valid UTF-8 and is still accepted, as are tab and form feed. The
    // cases below show that a zero byte or an escape character is not.
    EXPECT_EQ(tuning::DecodedText("\xEF\xBB\xBFLatin-1 \xB5s\t\f"), "Latin-1 \xB5s\t\f");

    std::string random;
    // A fixed seed gives the same 512 bytes on every run, so a failure can be repeated. The
    // arithmetic is unsigned and wraps around by definition, and each step contributes bits 16 to
    // 23.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 512; ++i) {
        seed = seed * 1103515245 + 12345;
        random.push_back(static_cast<char>(seed >> 16));
    }
    // Most of these contain a readable filter or row, so the test shows that one bad byte refuses
    // the file and not just its line. The nine bytes of the odd case are the mark, three whole
    // code units and half of a fourth.
    const std::string notText[] = {
        random,
        std::string("Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\n") + '\0',
        "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\x1B\n",
        Utf16("Filter 1: ON LP Fc 100 Hz\n", false).substr(0, 9), // odd
        Utf16("Filter 1: ON LP Fc 100 Hz\n\x01", true),
        // UTF-16 without its byte order mark
        Utf16("20 80\n20000 80\n", false).substr(2),
    };
    for (const std::string& bytes : notText) {
        SCOPED_TRACE(bytes.substr(0, 16));
        EXPECT_FALSE(tuning::DecodedText(bytes));
        const tuning::FilterFile file = tuning::ReadFilterText(bytes);
        EXPECT_TRUE(file.filters.empty());
        EXPECT_EQ(Problems(file.problems), "0: the file is not a text file\n");
        const tuning::Measurement m = tuning::ReadMeasurement(bytes);
        EXPECT_TRUE(m.points.empty());
        EXPECT_EQ(Problems(m.problems), "0: the file is not a text file\n");
    }
}

// Of Equalizer APO's "Channel:" sections one channel's is taken: the lines before the first
// section, those for every channel and those naming it. What is not applied is named.
TEST(FilterText, TakesOneApoChannelAndNamesWhatIsNotApplied) {
    const std::string text = "Device: Speakers Realtek\n"               // 1
                             "Preamp: -3 dB\n"                          // 2
                             "Filter: ON PK Fc 50 Hz Gain -2 dB Q 3\n"  // 3
                             "Channel: L\n"                             // 4
                             "Filter: ON PK Fc 100 Hz Gain -4 dB Q 2\n" // 5
                             "Delay: 2 ms\n"                            // 6
                             "channel: r\n"                             // 7
                             "Preamp: -1 dB\n"                          // 8
                             "Filter: ON PK Fc 200 Hz Gain -5 dB Q 2\n" // 9
                             "Filter: ON XX broken\n"                   // 10
                             "Channel: L R\n"                           // 11
                             "Filter: ON PK Fc 300 Hz Gain 1 dB Q 1\n"  // 12
                             "Include: other.txt\n"                     // 13
                             "Channel: all\n"                           // 14
                             "GraphicEQ: 25 -3; 40 2\n"                 // 15
                             "Copy: L=R\n"                              // 16
                             "Filter: ON HP Fc 30 Hz\n";                // 17
    struct Case {
        const char* asked;
        const char* taken;
        std::vector<int> filterLines;
        double preampDb;
        const char* notApplied;
    };
    const Case cases[] = {
        {"",
         "L",
         {3, 5, 12, 17},
         -3,
         "1: Device: is not applied\n"
         "6: Delay: is not applied\n"
         "7: the section of channel r is not applied (channel L is taken)\n"
         "13: Include: is not applied\n"
         "15: GraphicEQ: is not applied\n"
         "16: Copy: is not applied\n"},
        {"R",
         "r",
         {3, 9, 12, 17},
         -4,
         "1: Device: is not applied\n"
         "4: the section of channel L is not applied (channel r is taken)\n"
         "13: Include: is not applied\n"
         "15: GraphicEQ: is not applied\n"
         "16: Copy: is not applied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const tuning::FilterFile file = tuning::ReadFilterText(text, c.asked);
        EXPECT_EQ(file.apoChannels, (std::vector<std::string>{"L", "r"}));
        EXPECT_EQ(file.apoChannel, c.taken);
        std::vector<int> lines;
        for (const tuning::FileFilter& f : file.filters)
            lines.push_back(f.line);
        EXPECT_EQ(lines, c.filterLines);
        EXPECT_EQ(file.preampDb, c.preampDb);
        EXPECT_EQ(Problems(file.notApplied), c.notApplied);
        // Line 10 is broken in R's section only.
        EXPECT_EQ(Problems(file.problems),
                  std::string(c.taken) == "r" ? "10: type XX is not supported\n" : "");
    }

    // A channel that the file does not name yields nothing at all, not even the filters before the
    // first section or those under "all". The problem lists the names that can be asked for.
    const tuning::FilterFile unknown = tuning::ReadFilterText(text, "C");
    EXPECT_TRUE(unknown.filters.empty());
    EXPECT_EQ(Problems(unknown.problems),
              "0: no section for channel C; the file's channels are L, r\n");

    // Without sections, every filter is every channel's, whichever is asked for.
    const tuning::FilterFile plain =
        tuning::ReadFilterText("Filter: ON PK Fc 100 Hz Gain -4 dB Q 2\n", "R");
    EXPECT_TRUE(plain.apoChannels.empty());
    EXPECT_EQ(plain.apoChannel, "");
    EXPECT_EQ(plain.filters.size(), 1u);
    EXPECT_TRUE(plain.problems.empty() && plain.notApplied.empty());
}

TEST(Measurement, ReadsRewTextExportWithPhase) {
    const std::string text = "* Measurement data measured by REW V5.20\r\n"
                             "* Source: Umik-1, L\r\n"
                             "* Format: 1/48 octave smoothing\r\n"
                             "* Freq(Hz), SPL(dB), Phase(degrees)\r\n"
                             "20.000 78.5 -12.3\r\n"
                             "20.290\t78.75\t-13.0\r\n"
                             "  20.585 +79.0 -14.1\r\n"
                             "1000 85\r\n";
    // The lines starting with '*' are skipped, so the commas in them have no say in how numbers
    // are read. The phase column is not kept and may be missing, as in the last row. Blanks and
    // tabs separate alike, and leading blanks do not matter.
    const tuning::Measurement m = tuning::ReadMeasurement(text);
    EXPECT_EQ(Problems(m.problems), "");
    ASSERT_EQ(m.points.size(), 4u);
    EXPECT_DOUBLE_EQ(m.points[0].hz, 20);
    EXPECT_DOUBLE_EQ(m.points[0].db, 78.5);
    EXPECT_DOUBLE_EQ(m.points[1].hz, 20.29);
    EXPECT_DOUBLE_EQ(m.points[1].db, 78.75);
    EXPECT_DOUBLE_EQ(m.points[2].db, 79);
    EXPECT_DOUBLE_EQ(m.points[3].hz, 1000);
}

TEST(Measurement, ReadsFrdWithCommasAndSemicolons) {
    const std::string text = "# woofer, 1 m\n"
                             "\"Freq\" \"dB\" \"Phase\"\n"
                             "; exported\n"
                             "\n"
                             "10,80.5,-170\n"
                             "12.5; 81 ;-160\n"
                             "16 , 82.25\n"
                             "20\t;\t83e0\n";
    // The decimal points show that the commas here separate columns: "10,80.5,-170" is 10 Hz at
    // 80.5 dB with a phase. Blanks around a separator do not create an empty column. The quoted
    // heading and the empty line pass without a problem.
    const tuning::Measurement m = tuning::ReadMeasurement(text);
    EXPECT_EQ(Problems(m.problems), "");
    const std::vector<double> hz = {10, 12.5, 16, 20};
    const std::vector<double> db = {80.5, 81, 82.25, 83};
    ASSERT_EQ(m.points.size(), hz.size());
    for (std::size_t i = 0; i < hz.size(); ++i) {
        EXPECT_DOUBLE_EQ(m.points[i].hz, hz[i]);
        EXPECT_DOUBLE_EQ(m.points[i].db, db[i]);
    }
}

// REW in a European locale writes decimal commas, its columns apart by blanks, tabs or
// semicolons. A file is read one way throughout: one that writes both is refused at the
// line that differs.
TEST(Measurement, ReadsDecimalCommasWhereTheFileUsesThem) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<tuning::MeasurementPoint> points;
        const char* problems;
    };
    // "20,000" in the first case is 20 Hz, not twenty thousand. "30,76" could be read either way,
    // and the points on the line before it settle that it is two columns. Whole numbers fit both
    // ways of writing, so "30 76" causes no conflict. A malformed number costs its own row, while
    // mixed writing costs all the points.
    const Case cases[] = {
        {"blanks",
         "* Freq(Hz) SPL(dB) Phase(degrees)\n20,000 75,123 0,00\n20,290 75,5 -1,25\n"
         "1000 80 3\n",
         {{20, 75.123}, {20.29, 75.5}, {1000, 80}},
         ""},
        {"semicolons", "20,5;75,1;0,0\r\n21;-75,25e0;3\r\n", {{20.5, 75.1}, {21, -75.25}}, ""},
        {"tabs and a bad row",
         "20,5\t75,1\n30\t7,,5\n40,1\t76\n",
         {{20.5, 75.1}, {40.1, 76}},
         "2: expected a number, got \"7,,5\"\n"},
        {"points with commas between",
         "20.5,75.1\n30,76\n40 , 77\n",
         {{20.5, 75.1}, {30, 76}, {40, 77}},
         ""},
        {"comma then point",
         "* x\n20,5 75,1\n30 76\n40.5 77.0\n",
         {},
         "4: a decimal point, but line 2 has a decimal comma: the file's numbers cannot be read "
         "one way\n"},
        {"point then comma",
         "20.5,75.1\n30,5;76\n",
         {},
         "2: a decimal comma, but line 1 has a decimal point: the file's numbers cannot be read "
         "one way\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tuning::Measurement m = tuning::ReadMeasurement(c.text);
        EXPECT_EQ(Problems(m.problems), c.problems);
        ASSERT_EQ(m.points.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(m.points[i].hz, c.points[i].hz);
            EXPECT_DOUBLE_EQ(m.points[i].db, c.points[i].db);
        }
    }
}

TEST(Measurement, SortsRowsAndReportsBadOnes) {
    const std::string text = "* unsorted\n" // 1
                             "1000 85\n"    // 2
                             "100 80 10\n"  // 3
                             "Freq SPL\n"   // 4
                             "500 x\n"      // 5
                             "100 81\n"     // 6: the first 100 Hz is kept
                             "2000\n"       // 7
                             "0 70\n"       // 8
                             "-5 70\n"      // 9
                             "300 5000\n"   // 10
                             "inf 70\n"     // 11
                             "50 75\n"      // 12
                             "1000.0 86\n"; // 13
    const tuning::Measurement m = tuning::ReadMeasurement(text);
    const std::vector<double> hz = {50, 100, 1000};
    const std::vector<double> db = {75, 80, 85};
    ASSERT_EQ(m.points.size(), hz.size());
    for (std::size_t i = 0; i < hz.size(); ++i) {
        EXPECT_DOUBLE_EQ(m.points[i].hz, hz[i]);
        EXPECT_DOUBLE_EQ(m.points[i].db, db[i]);
    }
    struct Expected {
        int line;
        const char* why;
    };
    const Expected expected[] = {
        {4, "expected a number, got \"Freq\""},
        {5, "expected a number, got \"x\""},
        {6, "frequency 100 Hz given twice, first kept at line 3"},
        {7, "a row needs frequency and level"},
        {8, "frequency 0 Hz is not above 0 Hz"},
        {9, "frequency -5 Hz is not above 0 Hz"},
        {10, "level 5000 dB is out of range (-1000 to 1000 dB)"},
        {11, "expected a number, got \"inf\""},
        {13, "frequency 1000 Hz given twice, first kept at line 2"},
    };
    ASSERT_EQ(m.problems.size(), std::size(expected)) << Problems(m.problems);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(m.problems[i].line, expected[i].line);
        EXPECT_EQ(m.problems[i].why, expected[i].why);
    }
}

TEST(Measurement, RefusesLargeFilesAndTooFewPoints) {
    // The '*' on the last line opens a comment, which the resize extends to exactly the size
    // limit. The two points in front of it are what the reader needs at least, so any problem here
    // would be about the size.
    std::string text = "20 80\n20000 80\n*";
    text.resize(tuning::kMeasurementMaxBytes, '*');
    const tuning::Measurement largest = tuning::ReadMeasurement(text);
    EXPECT_EQ(largest.points.size(), 2u);
    EXPECT_TRUE(largest.problems.empty());

    text.push_back('*');
    const tuning::Measurement refused = tuning::ReadMeasurement(text);
    EXPECT_TRUE(refused.points.empty());
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_EQ(refused.problems[0].line, 0);
    EXPECT_EQ(refused.problems[0].why, "the file is larger than 1 MiB");

    // The last text has two rows that are numbers, but both are at 100 Hz and the second is
    // dropped, which leaves one point. The problem for the whole file comes first, ahead of those
    // for single lines. A lone valid point may still be returned, so callers cannot rely on an
    // empty list.
    for (const char* few : {"", "* only a comment\n", "100 80\n", "100 80\nabc\n100 81\n"}) {
        SCOPED_TRACE(few);
        const tuning::Measurement m = tuning::ReadMeasurement(few);
        EXPECT_LE(m.points.size(), 1u);
        ASSERT_FALSE(m.problems.empty());
        EXPECT_EQ(m.problems.front().line, 0);
        EXPECT_EQ(m.problems.front().why, "the file has fewer than two points");
    }
}

TEST(MeasurementColumns, FlatMeasurementIsZeroWhereItIsMeasured) {
    std::vector<tuning::MeasurementPoint> points;
    for (double hz = 50; hz <= 10000; hz *= 1.5)
        points.push_back({hz, 85});
    // The steps of 1.5 do not land on 10000: the last point is 50 * 1.5^13, about 9731 Hz. The
    // measured range has to end there, not at the loop's limit.
    const double lastHz = points.back().hz;
    const tuning::Measurement m = Points(points);
    // The window's geometry, and a wider one with more columns than a curve holds.
    for (const graph::Geometry& g : {graph::DefaultGeometry(), graph::Geometry::Make(1400, 250)}) {
        SCOPED_TRACE(g.W);
        const graph::Curve c = tuning::MeasurementColumns(m, g);
        int measured = 0;
        for (int k = 0; k < graph::kCurveLength; ++k) {
            // Entry k of a curve belongs to pixel column 41 + k, and the other tests subtract the
            // same 41 to look up a column. The wider graph has columns beyond the last entry, and
            // the loop leaves those out because it runs over the curve.
            const int x = 41 + k;
            const double hz = graph::XToFreq(g, x);
            const bool inside =
                x >= g.firstColumn() && x <= g.lastColumn() && hz >= 50 && hz <= lastHz;
            SCOPED_TRACE(x);
            if (inside) {
                // A flat 85 dB has a mean of 85 dB, so the shifted level is 0 wherever there is
                // data. Entries outside the measured frequencies or the graph's columns must be
                // NaN rather than 0, which would look like a measured level.
                EXPECT_NEAR(c[static_cast<std::size_t>(k)], 0, 1e-12);
                ++measured;
            } else {
                EXPECT_TRUE(std::isnan(c[static_cast<std::size_t>(k)]));
            }
        }
        // Guards the test itself: if the mapping of columns went wrong and nothing counted as
        // inside, the loop could pass by finding NaN everywhere.
        EXPECT_GT(measured, 300);
    }
}

TEST(MeasurementColumns, LevelsAreShiftedByTheMeanFrom200HzTo2kHz) {
    const graph::Geometry& g = graph::DefaultGeometry();
    struct Case {
        const char* name;
        std::vector<tuning::MeasurementPoint> points;
        // A plain function pointer is enough because the lambdas in the table capture nothing. It
        // gives the level that straight lines over log f between the points must yield.
        double (*db)(double hz); // the measurement between its points
        double meanDb;
    };
    // The mean is taken over log f, not over Hz. For the step it is 80 + 6 * 0.301 = 81.81 dB, so
    // the curve lies 1.81 dB below zero before 1 kHz and 4.19 dB above it after. For the ramp it
    // is (23.01 + 33.01) / 2 = 28.01 dB, which puts 1 kHz, at 30 dB, 1.99 dB above zero.
    const Case cases[] = {
        // +6 dB from 1 kHz: a decade from 200 Hz to 2 kHz, log10(2) of it above the step.
        {"step at 1 kHz",
         {{20, 80}, {999.9999999, 80}, {1000, 86}, {20000, 86}},
         [](double hz) { return hz < 1000 ? 80.0 : 86.0; },
         80 + 6 * std::log10(2.0)},
        // Two points far outside the range: the mean of 10 log10(f) at its ends.
        {"ramp over log f",
         {{100, 20}, {10000, 40}},
         [](double hz) { return 10 * std::log10(hz); },
         10 * (std::log10(200.0) + std::log10(2000.0)) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const graph::Curve curve = tuning::MeasurementColumns(Points(c.points), g);
        int checked = 0;
        for (int x = g.firstColumn(); x <= g.lastColumn(); ++x) {
            const double hz = graph::XToFreq(g, x);
            const double v = curve[static_cast<std::size_t>(x - 41)];
            // Nothing is extrapolated: a column below the first point or above the last is NaN.
            // The ramp covers 100 Hz to 10 kHz and reaches this branch wherever the graph goes
            // further.
            if (hz < c.points.front().hz || hz > c.points.back().hz) {
                EXPECT_TRUE(std::isnan(v)) << x;
                continue;
            }
            // The step's two points are 0.0000001 Hz apart, and a column that falls between them
            // has a level the lambda does not describe. The ramp skips the same columns without
            // need, but does no harm by it.
            if (std::abs(hz - 1000) < 1)
                continue; // on the step
            EXPECT_NEAR(v, Level(c.db(hz) - c.meanDb), 1e-6) << x;
            ++checked;
        }
        EXPECT_GT(checked, 200);
    }
}

TEST(MeasurementColumns, AllNanUnless200HzTo2kHzIsMeasured) {
    // The first two cases miss one end of the range by 1 Hz, the others have too few points.
    // Without the full range there is no mean to shift by, so the whole curve is NaN, including
    // the columns that were measured.
    const std::vector<std::vector<tuning::MeasurementPoint>> cases = {
        {{201, 80}, {20000, 80}},
        {{20, 80}, {1999, 80}},
        {{20, 80}},
        {},
    };
    for (const auto& points : cases) {
        SCOPED_TRACE(points.size());
        const graph::Curve c = tuning::MeasurementColumns(Points(points), graph::DefaultGeometry());
        for (double v : c)
            ASSERT_TRUE(std::isnan(v));
    }
    // Exactly 200 Hz to 2 kHz is enough.
    const graph::Curve c =
        tuning::MeasurementColumns(Points({{200, 80}, {2000, 90}}), graph::DefaultGeometry());
    // 632.5 Hz is close to the middle of 200 Hz to 2 kHz on a log scale, where the ramp from 80 to
    // 90 dB passes its mean of 85, so the expected value is near 0. A column is a whole pixel, so
    // the exact frequency is read back from x: 10 * log10(f / 200) is the rise since 200 Hz, and 5
    // is the mean rise.
    const int x = graph::FreqToX(graph::DefaultGeometry(), 632.5);
    EXPECT_NEAR(c[static_cast<std::size_t>(x - 41)],
                Level(10 * std::log10(graph::XToFreq(graph::DefaultGeometry(), x) / 200) - 5),
                1e-9);
}
