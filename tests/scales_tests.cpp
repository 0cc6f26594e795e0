/*
 * Pins down the tables that turn stored indices into frequencies, gains and Qs, the lookups that
 * go back from a value to the nearest index, and the text made from such values. The table tests
 * compare doubles exactly, so an entry one bit off its decimal spelling fails. The lookup tests
 * cover ties, which go to the lower index, and values beyond the scale, which land on its ends.
 * The text tests also switch the process-wide numeric locale and put it back afterwards.
 */
#include "model/scales.h"
#include "model/value_text.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace model;

TEST(Scales, TableEnds) {
    EXPECT_EQ(FreqScale.front(), 19.7);
    EXPECT_EQ(FreqScale[136], 1000);
    EXPECT_EQ(FreqScale.back(), 21900);
    EXPECT_EQ(GainScale.front(), -24.0);
    EXPECT_EQ(GainScale[120], 0.0);
    EXPECT_EQ(GainScale.back(), 12.0);
    // One gain step is 0.2 dB, so index i stands for (i - 120) * 0.2 dB.
    EXPECT_EQ(GainScale[1], -23.8);
    EXPECT_EQ(QScale.front(), 0.267);
    EXPECT_EQ(QScale[24], 1.414);
    EXPECT_EQ(QScale[42], 4.072);
    EXPECT_EQ(QScale.back(), 92.302);
    EXPECT_EQ(CurveQScale.front(), 0.2);
    // The same index reads differently in the two Q tables: 24 is 1.414 in QScale but 5.0 in
    // CurveQScale.
    EXPECT_EQ(CurveQScale[24], 5.0);
    EXPECT_EQ(CurveQScale.back(), 36.0);
}

TEST(Scales, TablesAscendStrictly) {
    auto ascending = [](std::span<const double> t) {
        for (std::size_t i = 1; i < t.size(); ++i) {
            // Written as a negated comparison so that equal neighbours fail, and a NaN as well.
            if (!(t[i] > t[i - 1]))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(ascending(FreqScale));
    EXPECT_TRUE(ascending(GainScale));
    EXPECT_TRUE(ascending(QScale));
    EXPECT_TRUE(ascending(CurveQScale));
}

TEST(Scales, GeneratedEntriesAreTheNearestDoubles) {
    // The rule tables must equal their decimal spellings read as doubles.
    EXPECT_EQ(GainScale[119], -0.2);
    EXPECT_EQ(GainScale[121], 0.2);
    EXPECT_EQ(GainScale[135], 3.0);
    EXPECT_EQ(GainScale[59], std::stod("-12.2"));
    // In doubles 3 * 0.2 gives 0.6000000000000001 and not 0.6, so an entry computed by plain
    // multiplication would fail here.
    EXPECT_EQ(CurveQScale[2], 0.6);
    EXPECT_EQ(CurveQScale[78], 15.8);
    EXPECT_EQ(CurveQScale[6], std::stod("1.4"));
}

struct LookupCase {
    const char* table;
    double value;
    int index;
};

class NearestIndexTest : public testing::TestWithParam<LookupCase> {};

TEST_P(NearestIndexTest, Finds) {
    const auto& c = GetParam();
    const std::string t = c.table;
    // A table name other than "freq" or "gain" falls through to the Q lookup.
    const int got = t == "freq"   ? FreqIndexOf(c.value)
                    : t == "gain" ? GainIndexOf(c.value)
                                  : QIndexOf(c.value);
    EXPECT_EQ(got, c.index) << c.table << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, NearestIndexTest,
    testing::Values(LookupCase{"freq", 19.7, 0}, LookupCase{"freq", 21900, 243},
                    // Exactly halfway between the doubles of 19.7 and 20.3: the lower index.
                    LookupCase{"freq", 20.0, 0}, LookupCase{"freq", 20.3, 1},
                    // A hair above the midpoint of 20.3 and 20.9 in double arithmetic.
                    LookupCase{"freq", 20.6, 2}, LookupCase{"freq", 1015, 136},
                    LookupCase{"freq", 21600, 242}, LookupCase{"freq", 1000, 136},
                    LookupCase{"freq", 10.0, 0}, LookupCase{"freq", 175.5, 75},
                    LookupCase{"gain", -24, 0}, LookupCase{"gain", 12, 180},
                    // 0.1 lies exactly halfway between 0.0 and 0.2.
                    LookupCase{"gain", 0.1, 120}, LookupCase{"gain", 0.3, 121},
                    LookupCase{"gain", -23.9, 1}, LookupCase{"q", 0.267, 0},
                    LookupCase{"q", 1.0, 18}, LookupCase{"q", 1.414, 24},
                    LookupCase{"q", 92.302, 78}));

// The lookups themselves, given a value beyond either end of their scale, give that end:
// no caller can get an index outside the table from them.
TEST(NearestIndex, ValuesBeyondTheScaleLandOnItsEnds) {
    // The lookups run while the array is being filled; the loop below only compares their results.
    const struct {
        const char* what;
        int index;
        int expected;
    } cases[] = {
        {"30000 Hz", FreqIndexOf(30000), kFreqIndexMax},
        {"1e12 Hz", FreqIndexOf(1e12), kFreqIndexMax},
        {"-5 Hz", FreqIndexOf(-5), 0},
        {"-30 dB", GainIndexOf(-30), 0},
        {"+30 dB", GainIndexOf(30), kGainIndexMax},
        {"Q 0", QIndexOf(0), 0},
        {"Q 1000", QIndexOf(1000), kQIndexMax},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.index, c.expected) << c.what;
}

TEST(ValueText, GeneralAndFixedForms) {
    // One value with both of its texts: the general form keeps the digits the value needs, the
    // fixed form has one decimal unless told otherwise, so 4.072 gives "4.072" and "4.1".
    struct Row {
        double v;
        const char* general;
        const char* fixed;
    };
    const Row rows[] = {
        {1000, "1000", "1000.0"},   {0.0, "0", "0.0"},      {-23.8, "-23.8", "-23.8"},
        {4.072, "4.072", "4.1"},    {19.7, "19.7", "19.7"}, {21900, "21900", "21900.0"},
        {92.302, "92.302", "92.3"}, {-0.2, "-0.2", "-0.2"}, {0.1 + 0.2, "0.3", "0.3"},
        {12, "12", "12.0"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(GeneralText(r.v), r.general) << r.v;
        EXPECT_EQ(FixedText(r.v), r.fixed) << r.v;
    }
    // With other numbers of decimals, as the fit's errors and Qs are written.
    EXPECT_EQ(FixedText(0.654, 2), "0.65");
    EXPECT_EQ(FixedText(6.5, 2), "6.50");
    // Rounds to zero, and the minus sign must go with it: "-0.00" would be wrong.
    EXPECT_EQ(FixedText(-0.004, 2), "0.00");
    EXPECT_EQ(FixedText(-1.25, 2), "-1.25");
    EXPECT_EQ(FixedText(3, 0), "3");
}

TEST(ValueText, IgnoresTheProcessLocale) {
    // A window toolkit sets the user's locale; a German one writes decimal commas.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = old ? old : "C";
    // A setlocale call that fails changes nothing, so skipping the test when both names are
    // unknown leaves no locale to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "de_DE") == nullptr)
        GTEST_SKIP() << "no German locale on this machine";
    EXPECT_EQ(GeneralText(19.7), "19.7");
    EXPECT_EQ(FixedText(-23.8), "-23.8");
    EXPECT_EQ(FixedText(0.654, 2), "0.65");
    // The locale belongs to the whole process and would otherwise reach later tests. The checks
    // above are EXPECTs, so this line is reached even when one of them fails.
    std::setlocale(LC_NUMERIC, saved.c_str());
}
