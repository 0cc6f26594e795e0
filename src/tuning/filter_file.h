#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Filter text files as REW ("Export filter settings as text") and Equalizer APO write them:
//   Filter  3: ON  PK       Fc    110 Hz  Gain  -8.5 dB  Q 6.500
//   Filter: ON LSC Fc 80 Hz Gain 4 dB Q 0.7
//   Preamp: -6.2 dB
// Comment lines, headings and blank lines carry no filter. Every other line that is not a
// filter we can use is reported with its number and why.
namespace tuning {

enum class FilterKind { Peak, LowShelf, HighShelf, LowPass, HighPass };

struct FileFilter {
    int line = 0;   // 1-based
    int number = 0; // the N of "Filter N:"; 0 for "Filter:"
    FilterKind kind = FilterKind::Peak;
    std::string type;  // as the file writes it: "PK", "LSC", "HS 12dB", "LPQ", ...
    double fc = 0;     // Hz
    double gainDb = 0; // 0 for the low- and high-passes
    // The Q of the reference: as given, or 0.7071 for LS/HS/LP/HP without one. A shelf given
    // by its slope has no Q: see slopeDb.
    double q = 0.7071;
    std::optional<double> slopeDb; // LS/HS "6dB" or "12dB": shelf slope S = dB / 12
};

struct LineProblem {
    int line = 0; // 1-based; 0 for the file as a whole
    std::string why;
};

struct FilterFile {
    std::vector<FileFilter> filters; // ON filters in file order
    std::optional<double> preampDb;  // reported, never applied
    std::vector<LineProblem> problems;
    // Equalizer APO's "Channel:" sections: the channels they name, as first written, in the
    // order of their first mention ("all" is none), and the one whose sections were taken;
    // empty when the file names none.
    std::vector<std::string> apoChannels;
    std::string apoChannel;
    // Lines that were read but are not applied: the sections of other channels, and
    // Equalizer APO's commands that are not filters ("Include:", "Delay:", ...). In line
    // order.
    std::vector<LineProblem> notApplied;
};

// Ranges a filter must keep to; a number outside is reported, not held to the range. The gain
// keeps to the range of the unit's band fields (model/field_values.h), Fc and Q to these: the
// cookbook filters the unit's bands are written as reach further than the fields (a LS6 band
// at 21900 Hz is a shelf of 43800 Hz, a peaking band of Q index 0 at 21900 Hz has Q 0.0085).
// Fc stays below half the highest design rate; the fit refuses what is not below half the
// rate it designs at.
inline constexpr double kFileFcMin = 1.0;
inline constexpr double kFileFcMax = 48000.0;
inline constexpr double kFileQMin = 0.001;
inline constexpr double kFileQMax = 100.0;
// A larger file is refused whole.
inline constexpr std::size_t kFilterFileMaxBytes = 1 << 20;

// Every line of the text is read: "Filter" with an optional number and a colon starts a
// filter, "Preamp:" the preamp (several add up, as in Equalizer APO). OFF filters and empty
// slots ("ON None") are skipped without a word. An Fc may be given in Hz or kHz.
// A text larger than kFilterFileMaxBytes, or bytes that are no text (see DecodedText), give
// no filters and one problem at line 0.
// Of a file with "Channel:" sections the lines before the first one, those of "Channel: all"
// and those of the sections that name `apoChannel` (any case) are taken; without one, the
// first channel the file names is. A channel the file has no section for gives no filters
// and one problem at line 0.
FilterFile ReadFilterText(std::string_view text, std::string_view apoChannel = {});

// What the readers of text files share.
// The problem of bytes that are no text.
inline constexpr std::string_view kNotTextFile = "the file is not a text file";
// The text of a file's bytes in UTF-8. UTF-16, little or big endian by its byte order mark,
// is converted (an unpaired surrogate becomes U+FFFD); a UTF-8 byte order mark is left
// out; other bytes are taken as they are, in whatever 8-bit encoding. Nothing when the bytes
// are no text: a control character other than tab, line and page breaks (NUL included), or
// UTF-16 of an odd number of bytes.
std::optional<std::string> DecodedText(std::string_view bytes);
// The lines of a text as model::TextLines splits them, a UTF-8 byte order mark before the
// first line left out.
std::vector<std::string_view> TextLines(std::string_view text);
// A decimal number as the files write it, whatever the process locale: "-6.5", "+3",
// "1e3". Nothing for anything else, infinities and NaN included.
std::optional<double> FileNumber(std::string_view text);

} // namespace tuning
