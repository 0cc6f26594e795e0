#include "tuning/filter_file.h"

#include "model/field_values.h"
#include "model/value_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tuning {

namespace {

// The Q of REW's and Equalizer APO's fixed-Q shelves and passes.
constexpr double kFixedQ = 0.7071;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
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

std::string_view SkipBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view Trimmed(std::string_view s) {
    s = SkipBlanks(s);
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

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

std::string Number(double v) {
    return model::GeneralText(v);
}

enum class QUse { None, Optional, Required };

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

const TypeInfo* FindType(std::string_view word) {
    for (const TypeInfo& t : kTypes)
        if (SameNoCase(word, t.name))
            return &t;
    return nullptr;
}

bool StartsNumber(std::string_view word) {
    const char c = word.front();
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

// What one filter line holds: a filter, nothing (OFF, an empty slot), or why it cannot be
// used.
struct LineReading {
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

    bool done() const { return at_ >= words_.size(); }
    std::string_view peek() const { return words_[at_]; }
    std::string_view take() { return words_[at_++]; }

    // A number with an optional unit, attached ("45Hz") or as the next word ("45 Hz").
    // Its words are appended to `spelled` when given. Empty with `why` set when there is
    // no number.
    std::optional<double> number(std::string_view after, std::string_view unit, std::string& why,
                                 std::string* spelled = nullptr) {
        if (done()) {
            why = "no number after ";
            why.append(after);
            return std::nullopt;
        }
        const std::string_view word = take();
        std::string_view digits = word;
        if (word.size() > unit.size() && SameNoCase(word.substr(word.size() - unit.size()), unit))
            digits = word.substr(0, word.size() - unit.size());
        const std::optional<double> v = FileNumber(digits);
        if (!v) {
            why = NoNumber(word);
            return std::nullopt;
        }
        if (spelled)
            spelled->append(word);
        if (digits.size() == word.size() && !done() && SameNoCase(peek(), unit)) {
            if (spelled) {
                spelled->append(" ");
                spelled->append(peek());
            }
            ++at_;
        }
        return v;
    }

private:
    std::vector<std::string_view> words_;
    std::size_t at_ = 0;
};

std::string TakesNo(const TypeInfo& t, std::string_view what) {
    std::string out = "type ";
    out.append(t.name);
    out.append(" takes no ");
    out.append(what);
    return out;
}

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
    f.type = std::string(typeWord);
    std::string why;
    if (!words.done() && StartsNumber(words.peek())) {
        if (!type->slope)
            return Unusable(TakesNo(*type, "slope"));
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
        *slot = words.number(key, unit, why);
        if (!*slot)
            return Unusable(std::move(why));
    }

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
        std::string no = "Q; ";
        no.append(type->name);
        no.append(shelf ? "C" : "Q");
        no.append(" does");
        return Unusable(TakesNo(*type, no));
    }
    if (q && f.slopeDb)
        return Unusable("a shelf takes a slope or a Q, not both");

    const model::NumberScale gainRange = *model::ScaleOf(model::Coding::Gain);
    if (!(*fc >= kFileFcMin && *fc < kFileFcMax))
        return Unusable(OutOfRange("Fc", *fc, " Hz", kFileFcMin, kFileFcMax));
    if (gain && !(*gain >= gainRange.low && *gain <= gainRange.high))
        return Unusable(OutOfRange("Gain", *gain, " dB", gainRange.low, gainRange.high));
    if (q && !(*q >= kFileQMin && *q <= kFileQMax))
        return Unusable(OutOfRange("Q", *q, "", kFileQMin, kFileQMax));

    f.fc = *fc;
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
    const double sum = preampDb.value_or(0) + *db;
    if (!std::isfinite(sum))
        return "Preamp " + Number(*db) + " dB is too large";
    preampDb = sum;
    return {};
}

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
    const std::size_t digitsFrom = i;
    while (numbered && i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
        ++i;
    const bool hasNumber = i > digitsFrom;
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
    if (i < rest.size() && rest[i] == ':') {
        body = rest.substr(i + 1);
        return Label::Colon;
    }
    return hasNumber ? Label::NumberOnly : Label::None;
}

} // namespace

std::vector<std::string_view> TextLines(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        ++i;
        if (c == '\r' && i < n && text[i] == '\n')
            ++i;
        start = i;
    }
    if (start < n)
        lines.push_back(text.substr(start));
    return lines;
}

std::optional<double> FileNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes a '-' of its own; "+-1" is no number.
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

FilterFile ReadFilterText(std::string_view text) {
    FilterFile file;
    if (text.size() > kFilterFileMaxBytes) {
        file.problems.push_back({0, "the file is larger than 1 MiB"});
        return file;
    }
    const std::vector<std::string_view> lines = TextLines(text);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int number = static_cast<int>(k + 1);
        const std::string_view line = Trimmed(lines[k]);
        if (line.empty() || line.front() == '#' || line.front() == '*' || line.front() == ';')
            continue;
        std::string_view body;
        std::string why;
        if (StartsNoCase(line, "Filter")) {
            int filterNumber = 0;
            const Label label = ReadLabel(line.substr(6), true, body, &filterNumber);
            if (label == Label::Colon) {
                LineReading r = ReadFilterWords(body, number, filterNumber);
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
