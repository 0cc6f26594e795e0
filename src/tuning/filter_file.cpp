/*
 * Turns the bytes of a filter text file, in the forms REW and Equalizer APO write, into filters, a
 * summed preamp gain and notes of what was refused or not applied. ReadFilterText drives it: it
 * checks the size, has DecodedText make UTF-8 of the bytes, splits the text into lines, collects
 * the channel names in a first pass and reads the lines in a second. Below it, FilterWords hands
 * out the words of one line from the front, and ReadFilterWords and ReadPreamp give them meaning.
 * Lines and words are string views, so the decoded text must outlive them; what goes into the
 * result is copied. A bad line costs only itself, while a file too large, not text or without the
 * wanted channel gives no filters at all.
 */
#include "tuning/filter_file.h"

#include "model/field_values.h"
#include "model/text_lines.h"
#include "model/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tuning {

namespace {

// The Q of REW's and Equalizer APO's fixed-Q shelves and passes.
constexpr double kFixedQ = 0.7071;

// Line ends are not blanks here: the text is split into lines before any of these helpers see it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// ASCII letters only and independent of the locale; bytes of a multi-byte UTF-8 character come
// back unchanged, so such names match only when spelled alike.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    // Equal sizes are settled first, since the loop indexes both views by the length of a.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameNoCase(s.substr(0, prefix.size()), prefix);
}

// A suffix that is not the whole word.
bool EndsNoCase(std::string_view s, std::string_view suffix) {
    // An empty suffix fits every word that is not empty. That is how a Q, which has no unit, goes
    // through FilterWords::number with its digits untouched.
    return s.size() > suffix.size() && SameNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::string_view SkipBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

// A string of blanks alone gives an empty view, which ReadFilterText then skips as an empty line.
std::string_view Trimmed(std::string_view s) {
    s = SkipBlanks(s);
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

// A run of blanks separates like a single one and no word is ever empty. StartsNumber relies on
// that when it looks at a word's first character. The words are views into s, not copies.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        if (IsBlank(s[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size() && !IsBlank(s[i]))
            ++i;
        words.push_back(s.substr(start, i - start));
    }
    return words;
}

std::string Quoted(std::string_view word) {
    std::string out = "\"";
    out.append(word);
    out.append("\"");
    return out;
}

std::string NoNumber(std::string_view word) {
    std::string out = "expected a number, got ";
    out.append(Quoted(word));
    return out;
}

// Used for the numbers in messages only; no value is read back from this text.
std::string Number(double v) {
    return model::GeneralText(v);
}

// A number given in thousands, `v` as read from `digits`: shifted by its exponent where it
// has none of its own, which keeps "1.2" exactly 1200 rather than 1.2 times 1000. Nothing
// when it becomes too large.
std::optional<double> Thousands(std::string_view digits, double v) {
    // Appending "e3" to "1.5e2" would give "1.5e2e3", which is no number, so a value with an
    // exponent is multiplied instead: 150 becomes 150000.
    if (digits.find_first_of("eE") != std::string_view::npos) {
        const double k = v * 1000;
        return std::isfinite(k) ? std::optional<double>(k) : std::nullopt;
    }
    std::string shifted(digits);
    shifted.append("e3");
    return FileNumber(shifted);
}

// None makes a given Q an error, Optional falls back to kFixedQ without one, and Required makes a
// line without a Q unusable.
enum class QUse { None, Optional, Required };

// One row holds what ReadFilterWords must know of a type, so its checks ask for these flags rather
// than for names. A new type needs a row here, and the array's size changed with it.
struct TypeInfo {
    std::string_view name;
    FilterKind kind;
    bool gain;  // a gain is needed; the passes take none
    QUse q;     // LS and HS have a fixed Q, LSC and HSC may give one
    bool slope; // may be given by "6dB" or "12dB" after the type
};

constexpr std::array<TypeInfo, 10> kTypes = {{
    {"PK", FilterKind::Peak, true, QUse::Required, false},
    {"PEQ", FilterKind::Peak, true, QUse::Required, false},
    {"LS", FilterKind::LowShelf, true, QUse::None, true},
    {"HS", FilterKind::HighShelf, true, QUse::None, true},
    {"LSC", FilterKind::LowShelf, true, QUse::Optional, true},
    {"HSC", FilterKind::HighShelf, true, QUse::Optional, true},
    {"LP", FilterKind::LowPass, false, QUse::None, false},
    {"HP", FilterKind::HighPass, false, QUse::None, false},
    {"LPQ", FilterKind::LowPass, false, QUse::Required, false},
    {"HPQ", FilterKind::HighPass, false, QUse::Required, false},
}};

// The whole word must match, so LS does not catch LSC and the order of the table does not matter.
// The pointer is into the constant table and stays valid.
const TypeInfo* FindType(std::string_view word) {
    for (const TypeInfo& t : kTypes)
        if (SameNoCase(word, t.name))
            return &t;
    return nullptr;
}

// Needs a word that is not empty. A sign or a point counts too, so "-6dB" after a type is read as
// a slope and refused with a message about slopes, not as an unknown key.
bool StartsNumber(std::string_view word) {
    const char c = word.front();
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

// What one filter line holds: a filter, nothing (OFF, an empty slot), or why it cannot be
// used.
struct LineReading {
    // Both members empty means the line is in order but sets nothing; at most one of them is
    // filled.
    std::optional<FileFilter> filter;
    std::string why;
};

LineReading Unusable(std::string why) {
    return {std::nullopt, std::move(why)};
}

// The words after "Filter N:", read from the front.
class FilterWords {
public:
    explicit FilterWords(std::string_view body) : words_(Words(body)) {}

    // peek and take do not look at the end themselves: done must be false before either is called.
    bool done() const { return at_ >= words_.size(); }
    std::string_view peek() const { return words_[at_]; }
    std::string_view take() { return words_[at_++]; }

    // A number with an optional unit, attached ("45Hz") or as the next word ("45 Hz").
    // Its words are appended to `spelled` when given. Empty with `why` set when there is
    // no number. With `kilo`, the unit may be given with a "k" before it ("1.2 kHz").
    std::optional<double> number(std::string_view after, std::string_view unit, std::string& why,
                                 std::string* spelled = nullptr, bool kilo = false) {
        if (done()) {
            why = "no number after ";
            why.append(after);
            return std::nullopt;
        }
        // The word is used up even when it turns out to be no number; callers give up the line
        // then, so nothing is put back.
        const std::string_view word = take();
        std::string kiloUnit = "k";
        kiloUnit.append(unit);
        std::string_view digits = word;
        bool thousands = false;
        // The longer unit is tried first. "1.2kHz" also ends in "Hz", and taking that off would
        // leave "1.2k", which is no number.
        if (kilo && EndsNoCase(word, kiloUnit)) {
            digits = word.substr(0, word.size() - kiloUnit.size());
            thousands = true;
        } else if (EndsNoCase(word, unit)) {
            digits = word.substr(0, word.size() - unit.size());
        }
        std::optional<double> v = FileNumber(digits);
        if (!v) {
            why = NoNumber(word);
            return std::nullopt;
        }
        if (spelled)
            spelled->append(word);
        // Equal sizes mean that no unit was attached, so the next word may be one. After "45Hz" a
        // further "Hz" is left in place and the caller refuses it as an unknown key. A next word
        // that is no unit, such as "Gain", stays for the caller as well.
        if (digits.size() == word.size() && !done()) {
            thousands = kilo && SameNoCase(peek(), kiloUnit);
            if (thousands || SameNoCase(peek(), unit)) {
                if (spelled) {
                    spelled->append(" ");
                    spelled->append(peek());
                }
                ++at_;
            }
        }
        if (thousands)
            v = Thousands(digits, *v);
        // Only Thousands can have emptied the value by now, when the number in kilo units is too
        // large for a double.
        if (!v)
            why = NoNumber(word);
        return v;
    }

private:
    std::vector<std::string_view> words_;
    std::size_t at_ = 0;
};

// The name comes from the table, not from the line, so a type written "pk" is reported as PK.
std::string TakesNo(const TypeInfo& t, std::string_view what) {
    std::string out = "type ";
    out.append(t.name);
    out.append(" takes no ");
    out.append(what);
    return out;
}

// The unit is appended as it is, so it brings its own leading space (" Hz"), or is empty for a Q.
std::string OutOfRange(std::string_view name, double v, std::string_view unit, double lo,
                       double hi) {
    std::string out(name);
    out.append(" ");
    out.append(Number(v));
    out.append(unit);
    out.append(" is out of range (");
    out.append(Number(lo));
    out.append(" to ");
    out.append(Number(hi));
    out.append(unit);
    out.append(")");
    return out;
}

// The words after "Filter N:": ON or OFF, the type with its slope if any, then Fc, Gain
// and Q in any order.
LineReading ReadFilterWords(std::string_view body, int line, int number) {
    FilterWords words(body);
    if (words.done())
        return Unusable("no ON or OFF");
    const std::string_view state = words.take();
    // Whatever follows OFF is not looked at, so a switched-off slot with an unsupported type or
    // odd values raises no problem.
    if (SameNoCase(state, "OFF"))
        return {};
    if (!SameNoCase(state, "ON"))
        return Unusable(Quoted(state) + " is neither ON nor OFF");
    if (words.done())
        return Unusable("no filter type");
    const std::string_view typeWord = words.take();
    // REW writes unused slots as "ON None".
    if (SameNoCase(typeWord, "None"))
        return {};
    const TypeInfo* type = FindType(typeWord);
    if (!type) {
        std::string why = "type ";
        why.append(typeWord);
        why.append(" is not supported");
        return Unusable(std::move(why));
    }

    FileFilter f;
    f.line = line;
    f.number = number;
    f.kind = type->kind;
    // The type is kept as the file spells it, while the kind comes from the table: "pk" and "PEQ"
    // are both a Peak but keep their own text.
    f.type = std::string(typeWord);
    std::string why;
    // The keys all begin with a letter, so a number straight after the type can only be a slope.
    // It has to be taken here, before the loop, which would refuse it as a key.
    if (!words.done() && StartsNumber(words.peek())) {
        if (!type->slope)
            return Unusable(TakesNo(*type, "slope"));
        // The words are collected as written, so that "LS 6dB" and "LS 6 dB" each keep their own
        // form in f.type.
        std::string spelled;
        const std::optional<double> slope = words.number("the type", "dB", why, &spelled);
        if (!slope)
            return Unusable(std::move(why));
        if (*slope != 6 && *slope != 12)
            return Unusable("a slope of " + Number(*slope) +
                            " dB is not supported; 6 dB and 12 dB are");
        f.type.append(" ");
        f.type.append(spelled);
        f.slopeDb = *slope;
    }

    std::optional<double> fc, gain, q;
    while (!words.done()) {
        const std::string_view key = words.take();
        // The key picks the value to fill and its unit, and one piece of code below then checks
        // for a repeat and reads the number for all three. Only Fc may be given in kilo units.
        std::optional<double>* slot = nullptr;
        std::string_view unit;
        if (SameNoCase(key, "Fc")) {
            slot = &fc;
            unit = "Hz";
        } else if (SameNoCase(key, "Gain")) {
            slot = &gain;
            unit = "dB";
        } else if (SameNoCase(key, "Q")) {
            slot = &q;
        } else if (SameNoCase(key, "BW")) {
            return Unusable("bandwidth is not supported; give Q");
        } else {
            return Unusable(Quoted(key) + " is not understood");
        }
        if (slot->has_value())
            return Unusable(std::string(key) + " is given twice");
        *slot = words.number(key, unit, why, nullptr, slot == &fc);
        if (!*slot)
            return Unusable(std::move(why));
    }

    // What is missing or does not fit can be judged only now, as the keys may come in any order.
    if (!fc)
        return Unusable("no Fc");
    if (type->gain && !gain)
        return Unusable("no gain");
    // A pass given "Gain 0 dB" means no gain, which it has anyway.
    if (!type->gain && gain && *gain != 0)
        return Unusable(TakesNo(*type, "gain"));
    if (type->q == QUse::Required && !q)
        return Unusable("no Q");
    if (type->q == QUse::None && q) {
        // The fixed-Q types have a sibling that takes one: LS and LSC, LP and LPQ.
        const bool shelf =
            type->kind == FilterKind::LowShelf || type->kind == FilterKind::HighShelf;
        // For an LS line with a Q the text becomes "type LS takes no Q; LSC does", for an LP line
        // "type LP takes no Q; LPQ does". This holds while each fixed-Q name plus that letter is
        // itself in kTypes.
        std::string no = "Q; ";
        no.append(type->name);
        no.append(shelf ? "C" : "Q");
        no.append(" does");
        return Unusable(TakesNo(*type, no));
    }
    if (q && f.slopeDb)
        return Unusable("a shelf takes a slope or a Q, not both");

    // The gain limits are taken from the model's gain scale rather than written here, so they
    // follow it; the dereference needs that scale to exist.
    const model::NumberScale gainRange = *model::ScaleOf(model::Coding::Gain);
    // The upper limit is itself refused for Fc, whereas gain and Q accept both of their limits.
    if (!(*fc >= kFileFcMin && *fc < kFileFcMax))
        return Unusable(OutOfRange("Fc", *fc, " Hz", kFileFcMin, kFileFcMax));
    if (gain && !(*gain >= gainRange.low && *gain <= gainRange.high))
        return Unusable(OutOfRange("Gain", *gain, " dB", gainRange.low, gainRange.high));
    if (q && !(*q >= kFileQMin && *q <= kFileQMax))
        return Unusable(OutOfRange("Q", *q, "", kFileQMin, kFileQMax));

    f.fc = *fc;
    // A type without a gain gets 0, and one given no Q gets the fixed one, so each filter handed
    // out has all its values set.
    f.gainDb = type->gain ? *gain : 0;
    f.q = q ? *q : kFixedQ;
    return {std::move(f), {}};
}

// The words after "Preamp:": a gain in dB.
std::string ReadPreamp(std::string_view body, std::optional<double>& preampDb) {
    FilterWords words(body);
    if (words.done())
        return "no gain";
    std::string why;
    const std::optional<double> db = words.number("Preamp", "dB", why);
    if (!db)
        return why;
    if (!words.done())
        return Quoted(words.peek()) + " is not understood";
    // Preamp lines add up: -3 dB followed by -2.5 dB leaves -5.5 dB. The total is stored only once
    // every check has passed, so a bad line leaves the earlier sum as it was.
    const double sum = preampDb.value_or(0) + *db;
    if (!std::isfinite(sum))
        return "Preamp " + Number(*db) + " dB is too large";
    preampDb = sum;
    return {};
}

// Colon means a line to be read, NumberOnly a filter line that lacks its colon and is reported,
// None a heading or other text that is passed over in silence.
enum class Label { None, Colon, NumberOnly };

// What follows the word that starts a line ("Filter", "Preamp"): an optional number when
// `numbered`, then a colon. `body` is set to what follows the colon, `number` to the number
// (0 without one). "Filter 3 ON PK ..." without the colon is a broken filter line; "Filter
// Settings file" and "Filter 2nd order" are headings.
Label ReadLabel(std::string_view rest, bool numbered, std::string_view& body,
                int* number = nullptr) {
    std::size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i]))
        ++i;
    // Without `numbered` the loop does not move, so hasNumber stays false and a digit before the
    // colon makes the result None.
    const std::size_t digitsFrom = i;
    while (numbered && i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
        ++i;
    const bool hasNumber = i > digitsFrom;
    // In "Filter 2nd order" the digits run straight into a letter, so this is a heading and not
    // filter 2.
    if (hasNumber && i < rest.size() && !IsBlank(rest[i]) && rest[i] != ':')
        return Label::None;
    if (number && hasNumber) {
        // Too many digits for an int: a number that names no band.
        const char* from = rest.data() + digitsFrom;
        if (std::from_chars(from, rest.data() + i, *number).ec != std::errc())
            *number = std::numeric_limits<int>::max();
    }
    while (i < rest.size() && IsBlank(rest[i]))
        ++i;
    // Reached without a number as well: "Filter: ON PK ..." is a Colon line whose number stays 0.
    // "Filters: ..." is not, since its "s" stands where the colon should be.
    if (i < rest.size() && rest[i] == ':') {
        body = rest.substr(i + 1);
        return Label::Colon;
    }
    return hasNumber ? Label::NumberOnly : Label::None;
}

// A control character that no text file holds: all but tab, line and page breaks.
bool IsControl(char32_t c) {
    // Zero counts as a control character, so UTF-16 text of plain letters that lacks its byte
    // order mark is refused for its zero bytes.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') || c == 0x7F;
}

// The first byte tells the length and each later one carries six bits: U+00E9 becomes C3 A9, as E9
// >> 6 is 3 and E9 & 3F is 29.
void AppendUtf8(char32_t c, std::string& out) {
    const auto put = [&](char32_t v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

// UTF-16 code units, two bytes each, as UTF-8; false at a control character.
bool AppendUtf16(std::string_view units, bool bigEndian, std::string& out) {
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(units[i]);
        const auto b = static_cast<unsigned char>(units[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    out.reserve(units.size());
    // Steps by whole units; DecodedText has already refused an odd number of bytes, so none is
    // left over.
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        char32_t c = unit(i);
        // A high surrogate joins with a low one after it: D83D DE00 gives 10000 + (3D << 10) + 200
        // = 1F600, all in hex. The test of i + 3 keeps the second unit within the text.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < units.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A surrogate still here has no partner. It becomes the replacement character, since UTF-8
        // has no form for it, and the file is read on.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (IsControl(c))
            return false;
        AppendUtf8(c, out);
    }
    return true;
}

// Equalizer APO's commands that start a line with their name and a colon. "Filter:" and
// "Preamp:" are read; "Channel:" starts a section; the others are not applied.
constexpr std::array<std::string_view, 15> kApoCommands = {
    "Channel",   "Include",     "Delay",
    "GraphicEQ", "Copy",        "Device",
    "Stage",     "Convolution", "LoudnessCorrection",
    "VSTPlugin", "Eval",        "If",
    "ElseIf",    "Else",        "EndIf"};

// The command that starts the line, with `body` what follows its colon.
std::optional<std::string_view> ApoCommand(std::string_view line, std::string_view& body) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    // The whole text before the first colon must be the command, so a heading such as "Copy of my
    // settings: ..." is not taken for Copy.
    const std::string_view name = Trimmed(line.substr(0, colon));
    for (std::string_view command : kApoCommands)
        if (SameNoCase(name, command)) {
            body = line.substr(colon + 1);
            // The table's spelling is returned, not the line's, which is why ApoChannels can
            // compare it with "Channel" exactly. `body` is left alone when nothing matches.
            return command;
        }
    return std::nullopt;
}

bool NamesChannel(const std::vector<std::string_view>& names, std::string_view channel) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return SameNoCase(n, channel); });
}

std::string Listed(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty())
            out.append(", ");
        out.append(n);
    }
    return out;
}

// The channels the "Channel:" lines name, each once, as first written.
std::vector<std::string> ApoChannels(const std::vector<std::string_view>& lines) {
    std::vector<std::string> channels;
    for (std::string_view raw : lines) {
        std::string_view body;
        const std::optional<std::string_view> command = ApoCommand(Trimmed(raw), body);
        if (!command || *command != "Channel")
            continue;
        for (std::string_view name : Words(body)) {
            // "all" is no channel of its own: its sections apply whichever channel is taken, so it
            // must not be offered as a choice.
            const bool known =
                SameNoCase(name, "all") ||
                std::any_of(channels.begin(), channels.end(),
                            [&](const std::string& c) { return SameNoCase(c, name); });
            if (!known)
                channels.emplace_back(name);
        }
    }
    return channels;
}

// Expects at least one name; a "Channel:" line without names counts as taken and does not get
// here.
std::string SectionNotTaken(const std::vector<std::string_view>& names, std::string_view taken) {
    std::string why = names.size() == 1 ? "the section of channel" : "the section of channels";
    for (std::string_view n : names) {
        why.append(" ");
        why.append(n);
    }
    why.append(" is not applied (channel ");
    why.append(taken);
    why.append(" is taken)");
    return why;
}

} // namespace

std::optional<std::string> DecodedText(std::string_view bytes) {
    const auto startsWith = [&](std::string_view bom) {
        return bytes.substr(0, bom.size()) == bom;
    };
    std::string text;
    // FF FE marks little-endian units and FE FF big-endian ones, so the first byte alone gives the
    // order. The mark is cut off before the units are converted.
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        if (bytes.size() % 2 != 0)
            return std::nullopt;
        if (!AppendUtf16(bytes.substr(2), bytes[0] == '\xFE', text))
            return std::nullopt;
    } else {
        if (startsWith("\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        // Bytes from 80 hex up pass as they are; only control characters make this branch refuse
        // the text.
        if (std::any_of(bytes.begin(), bytes.end(),
                        [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        text.assign(bytes);
    }
    return text;
}

std::vector<std::string_view> TextLines(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // Text from DecodedText has had its leading mark removed; this serves text handed in directly.
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());
    return model::TextLines(text);
}

std::optional<double> FileNumber(std::string_view text) {
    // std::from_chars does not accept a leading plus, which a file may well write for a gain
    // ("+3.5").
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes a '-' of its own; "+-1" is no number.
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The whole text has to be used up, so "45Hz" is no number until its unit is cut off.
    // from_chars also reads "inf" and "nan", which the last test keeps out. It ignores the locale:
    // the decimal sign is a point.
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

FilterFile ReadFilterText(std::string_view text, std::string_view apoChannel) {
    FilterFile file;
    if (text.size() > kFilterFileMaxBytes) {
        file.problems.push_back({0, "the file is larger than 1 MiB"});
        return file;
    }
    const std::optional<std::string> decoded = DecodedText(text);
    if (!decoded) {
        file.problems.push_back({0, std::string(kNotTextFile)});
        return file;
    }
    // `decoded` has to live until the end of the function, as the lines are views.
    const std::vector<std::string_view> lines = TextLines(*decoded);
    // The names are needed before any line is read, because the channel to take, and whether the
    // wanted one exists, depends on the whole file.
    file.apoChannels = ApoChannels(lines);
    if (!apoChannel.empty() && !file.apoChannels.empty()) {
        const auto named =
            std::find_if(file.apoChannels.begin(), file.apoChannels.end(),
                         [&](const std::string& c) { return SameNoCase(c, apoChannel); });
        if (named == file.apoChannels.end()) {
            std::string why = "no section for channel ";
            why.append(apoChannel);
            why.append("; the file's channels are ");
            why.append(Listed(file.apoChannels));
            file.problems.push_back({0, std::move(why)});
            return file;
        }
        // The file's own spelling is kept, not the caller's. A file without named channels ignores
        // the caller's wish and is read for whatever channel was asked for.
        file.apoChannel = *named;
    } else if (!file.apoChannels.empty()) {
        // With no channel asked for, the first one named is taken: in a file with sections L and
        // then R, those of L are read and those of R go to notApplied.
        file.apoChannel = file.apoChannels.front();
    }

    bool taken = true; // the lines before the first "Channel:" are every channel's
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int number = static_cast<int>(k + 1);
        const std::string_view line = Trimmed(lines[k]);
        if (line.empty() || line.front() == '#' || line.front() == '*' || line.front() == ';')
            continue;
        std::string_view body;
        if (const std::optional<std::string_view> command = ApoCommand(line, body)) {
            if (SameNoCase(*command, "Channel")) {
                const std::vector<std::string_view> names = Words(body);
                // Decided afresh at each "Channel:" line, so a channel's filters may be spread
                // over several sections, and "Channel: all" or an empty one switches reading on
                // again.
                taken = names.empty() || NamesChannel(names, "all") ||
                        NamesChannel(names, file.apoChannel);
                if (!taken)
                    file.notApplied.push_back({number, SectionNotTaken(names, file.apoChannel)});
            } else if (taken) {
                std::string why(*command);
                why.append(": is not applied");
                file.notApplied.push_back({number, std::move(why)});
            }
            continue;
        }
        // Nothing in a section that is not taken is read or reported, broken lines included; its
        // "Channel:" line has already left one note for all of it.
        if (!taken)
            continue;
        std::string why;
        // A line that starts with neither word falls through with `why` empty and is ignored,
        // which lets headings and other remarks stand in the file. Both words have six letters,
        // hence the substr(6) in each branch.
        if (StartsNoCase(line, "Filter")) {
            int filterNumber = 0;
            const Label label = ReadLabel(line.substr(6), true, body, &filterNumber);
            if (label == Label::Colon) {
                LineReading r = ReadFilterWords(body, number, filterNumber);
                // An OFF or unused slot has neither a filter nor a reason, so it adds nothing to
                // either list.
                if (r.filter)
                    file.filters.push_back(std::move(*r.filter));
                why = std::move(r.why);
            } else if (label == Label::NumberOnly) {
                why = "no colon after the filter's number";
            }
        } else if (StartsNoCase(line, "Preamp")) {
            if (ReadLabel(line.substr(6), false, body) == Label::Colon)
                why = ReadPreamp(body, file.preampDb);
        }
        if (!why.empty())
            file.problems.push_back({number, std::move(why)});
    }
    return file;
}

} // namespace tuning
