/*
 * Turns stored codes into values and text, and typed text back into codes, with a field's coding
 * choosing the path. ScaleOf decides whether a coding is one of numbers; the rest take the switch,
 * polarity or item-list branches. Reading goes from MeaningOf through NumberOf to a table or a
 * strip computation. Typing goes from ParseTyped through ParseTypedNumber to NearestCode, which
 * clamps before it looks for a step. No state is kept between calls, so they may come in any
 * order.
 */
#include "model/field_values.h"

#include "model/filter_types.h"
#include "model/scales.h"
#include "model/strip_codes.h"
#include "model/strip_scale.h"
#include "model/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace model {

namespace {

// The limiter threshold as a table of its own, so that a typed threshold lands on the
// nearest code like every other typed number.
constexpr std::array<double, kLimiterThresholdCodes> kThresholdDb = [] {
    // Filled while compiling: entry c is the threshold of code c, so an index found in this table
    // is itself the code to store.
    std::array<double, kLimiterThresholdCodes> t{};
    for (int c = 0; c < kLimiterThresholdCodes; ++c)
        t[static_cast<std::size_t>(c)] = LimiterThresholdDb(c);
    return t;
}();

// The table a coding's codes index; empty for the strip's positions, whose value is
// computed, and for the codings of names.
std::span<const double> TableOf(Coding c) {
    // An empty span is how ScaleOf and NumberOf learn that a coding has no table, so a new table
    // coding left out here would be treated as one of names.
    switch (c) {
    case Coding::Freq:
        return FreqScale;
    case Coding::Gain:
        return GainScale;
    case Coding::Q:
        return QScale;
    case Coding::LimiterThreshold:
        return kThresholdDb;
    case Coding::LimiterAttack:
        return LimiterAttackMs;
    case Coding::LimiterRelease:
        return LimiterReleaseMs;
    default:
        return {};
    }
}

// A table index beyond its table shows the last entry, as the fields show it; a code beyond
// a list of times or thresholds is no item of it.
bool HeldToTable(Coding c) {
    return c == Coding::Freq || c == Coding::Gain || c == Coding::Q;
}

std::string Joined(std::span<const std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty())
            out += ", ";
        out += p;
    }
    return out;
}

} // namespace

std::string_view UnitOf(Coding c) {
    switch (c) {
    case Coding::Freq:
        return "Hz";
    case Coding::Gain:
    case Coding::StripGain:
    case Coding::LimiterThreshold:
        return "dB";
    case Coding::StripDelay:
    case Coding::LimiterAttack:
    case Coding::LimiterRelease:
        return "ms";
    default:
        return {};
    }
}

// The channel matters only for the strip gain; for other codings the answer is the same whatever
// is passed.
std::optional<NumberScale> ScaleOf(Coding c, int channel) {
    switch (c) {
    case Coding::StripGain: {
        // The Low output's gain is kept at 0 dB or below, as the window's bar keeps it.
        const int top = channel == Low ? kMainGainMax : StripGainMax(channel);
        // top serves twice, as the last position and as the source of the upper dB value. With dB
        // = position / 5 - 60, a top of 300 gives the range -60 to 0.
        return NumberScale{StripGainDb(0), StripGainDb(top), top};
    }
    case Coding::StripDelay:
        return NumberScale{StripDelayMs(0), StripDelayMs(kDelayMax), kDelayMax};
    default:
        break;
    }
    const std::span<const double> table = TableOf(c);
    if (table.empty())
        return std::nullopt;
    // The last code is one less than the number of entries: thresholds with codes 0 to 20 give a
    // top of 20.
    return NumberScale{table.front(), table.back(), static_cast<int>(table.size()) - 1};
}

std::span<const std::string_view> ItemsOf(Coding c) {
    switch (c) {
    case Coding::BandType:
        return BandTypeTexts;
    case Coding::CrossoverType:
        return CrossoverTypeTexts;
    case Coding::Bridge:
        return BridgeModeTexts;
    default:
        return {};
    }
}

std::optional<double> NumberOf(Coding c, int channel, int code) {
    if (c == Coding::StripGain)
        return HeldStripGainDb(channel, code);
    if (c == Coding::StripDelay)
        return HeldStripDelayMs(code);
    const std::span<const double> table = TableOf(c);
    if (table.empty())
        return std::nullopt;
    const int top = static_cast<int>(table.size()) - 1;
    // Both branches leave code within 0 to top, which the index below relies on. A frequency code
    // of -1 reads entry 0, while a limiter code of -1 gives nothing and MeaningOf then shows "?".
    if (HeldToTable(c))
        code = std::clamp(code, 0, top);
    else if (code < 0 || code > top)
        return std::nullopt;
    return table[static_cast<std::size_t>(code)];
}

CodeMeaning MeaningOf(const ChannelField& f, int code) {
    const Coding c = f.field->coding;
    // Asked without a channel because only the presence of a scale counts here; NumberOf gets the
    // real channel. When NumberOf gives nothing, control drops past the other branches to the
    // unknown result at the end.
    if (ScaleOf(c)) {
        if (const std::optional<double> v = NumberOf(c, f.channel, code))
            return {GeneralText(*v), *v};
    } else if (c == Coding::Switch) {
        const bool on = SwitchOn(code);
        return {on ? "on" : "off", on};
    } else if (c == Coding::Polarity) {
        // A std::string rather than a literal, so that the variant surely holds text; a bare
        // character pointer can convert to bool under older variant rules.
        std::string sign = Inverted(code) ? "-" : "+";
        return {sign, sign};
    } else {
        const auto items = ItemsOf(c);
        if (code >= 0 && static_cast<std::size_t>(code) < items.size()) {
            std::string text(items[static_cast<std::size_t>(code)]);
            return {text, text};
        }
    }
    return {"?", std::string("?"), false};
}

std::string TextWithUnit(const ChannelField& f, int code) {
    const CodeMeaning m = MeaningOf(f, code);
    std::string text = m.text;
    const std::string_view unit = UnitOf(f.field->coding);
    // An unknown code stays a plain "?" without a unit, and a Q gets no trailing blank because its
    // unit is empty.
    if (m.known && !unit.empty())
        text.append(" ").append(unit);
    return text;
}

std::optional<double> ParseTypedNumber(std::string_view text) {
    text = TrimBlanks(text);
    std::string_view body = text;
    if (!body.empty() && (body.front() == '-' || body.front() == '+'))
        body.remove_prefix(1);
    // The characters are checked before from_chars sees them, which keeps out "inf", "nan" and a
    // second sign: "+-5" loses its plus and then fails on the minus. Counting digits refuses a
    // lone "." or "-", while ".5" and "5." pass.
    int digits = 0;
    int points = 0;
    for (char ch : body) {
        if (ch >= '0' && ch <= '9')
            ++digits;
        else if (ch == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;

    // from_chars takes no plus sign and always reads the C locale's point.
    const bool negative = !text.empty() && text.front() == '-';
    double value = 0;
    const auto res =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::fixed);
    // The whole body must be consumed, and a number too large for a double is refused here instead
    // of being held to a range later.
    if (res.ec != std::errc() || res.ptr != body.data() + body.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

int NearestCode(Coding c, int channel, double value) {
    const std::optional<NumberScale> s = ScaleOf(c, channel);
    if (!s)
        return 0;
    // Clamping comes first so that the position functions and the table search get a value within
    // the scale. For a strip gain ranging from -60 to 0 dB, a typed 5 becomes 0, which is position
    // 300.
    const double held = std::clamp(value, s->low, s->high);
    switch (c) {
    case Coding::StripGain:
        return StripGainPosition(held, s->top);
    case Coding::StripDelay:
        return StripDelayPosition(held);
    default:
        // The table cannot be empty here: without one ScaleOf would have given no scale, and the
        // function would have returned already.
        return NearestIndex(TableOf(c), held);
    }
}

namespace {

// Leaves number and heldTo empty, which is how a caller tells a name from a typed number.
std::optional<TypedValue> Named(int code) {
    TypedValue v;
    v.code = code;
    return v;
}

} // namespace

std::optional<TypedValue> ParseTyped(const ChannelField& f, std::string_view text) {
    const Coding c = f.field->coding;
    text = TrimBlanks(text);
    if (const std::optional<NumberScale> s = ScaleOf(c, f.channel)) {
        const std::string_view unit = UnitOf(c);
        // The text must be longer than the unit, so "Hz" alone is left whole and fails as a
        // number. "1000 Hz" loses its last two characters, then the blank, and leaves "1000". A
        // unit of another coding is not removed, so "5 Hz" for a gain is refused.
        if (!unit.empty() && text.size() > unit.size() &&
            SameName(text.substr(text.size() - unit.size()), unit))
            text = TrimBlanks(text.substr(0, text.size() - unit.size()));
        const std::optional<double> v = ParseTypedNumber(text);
        if (!v)
            return std::nullopt;
        TypedValue typed{NearestCode(c, f.channel, *v), std::string(text), std::nullopt};
        // Compared with the value as typed, since NearestCode clamps only its own copy. A number
        // exactly on an end is not reported as held.
        if (*v < s->low)
            typed.heldTo = s->low;
        else if (*v > s->high)
            typed.heldTo = s->high;
        return typed;
    }
    switch (c) {
    case Coding::Switch:
        // Typing stores only 0 or 1, although any nonzero code reads as on: a stored 2 shows "on",
        // and typing "on" stores 1.
        if (SameName(text, "on"))
            return Named(1);
        if (SameName(text, "off"))
            return Named(0);
        return std::nullopt;
    case Coding::Polarity:
        if (text == "+")
            return Named(0);
        if (text == "-")
            return Named(1);
        return std::nullopt;
    default: {
        const auto items = ItemsOf(c);
        // The lists are in code order, so the index of the match is the code: "hs6" matches item 3
        // of the band types and gives code 3.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (SameName(text, items[i]))
                return Named(static_cast<int>(i));
        return std::nullopt;
    }
    }
}

std::string AcceptedValues(const ParamField& f, int channel) {
    const Coding c = f.coding;
    if (const std::optional<NumberScale> s = ScaleOf(c, channel)) {
        std::string out(UnitOf(c));
        if (!out.empty())
            out += ", ";
        const std::span<const double> table = TableOf(c);
        // Attack and release are listed time by time, so the message names each value that can be
        // stored; the other number codings show only their two ends.
        if (c == Coding::LimiterAttack || c == Coding::LimiterRelease) {
            std::vector<std::string> times;
            for (double t : table)
                times.push_back(GeneralText(t));
            return out.append("one of ").append(Joined(times));
        }
        return out.append(GeneralText(s->low)).append(" to ").append(GeneralText(s->high));
    }
    switch (c) {
    case Coding::Switch:
        return "on or off";
    case Coding::Polarity:
        return "+ or -";
    default: {
        std::vector<std::string> items;
        for (std::string_view i : ItemsOf(c))
            items.emplace_back(i);
        return Joined(items);
    }
    }
}

} // namespace model
