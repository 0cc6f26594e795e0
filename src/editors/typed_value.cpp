/*
 * Turns what is typed into a frequency, gain or Q field into an index of that field's scale, and
 * an index back into the text to show. ScaleOf supplies the table and limits for the kind. Typed
 * text is parsed, held to the limits and moved to the nearest entry; text that is not a number
 * keeps the current index.
 */
#include "editors/typed_value.h"

#include "model/scales.h"
#include "model/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace editors {

const FieldScale& ScaleOf(FieldKind kind) {
    static const FieldScale freq{model::FreqScale, 19.7, 21900, model::kFreqIndexMax, false};
    static const FieldScale gain{model::GainScale, -24, 12, model::kGainIndexMax, true};
    static const FieldScale q{model::QScale, 0.267, 92.302, model::kQIndexMax, true};
    switch (kind) {
    case FieldKind::Gain:
        return gain;
    case FieldKind::Q:
        return q;
    case FieldKind::Freq:
        break;
    }
    return freq;
}

bool AcceptsChar(FieldKind kind, char32_t c) {
    // 8 and 13 are backspace and carriage return, let through so that editing and Enter still
    // work.
    if ((c >= U'0' && c <= U'9') || c == U'.' || c == 8 || c == 13)
        return true;
    // Only the gain scale goes below zero.
    return kind == FieldKind::Gain && c == U'-';
}

std::optional<double> ParseTypedNumber(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);

    std::string_view body = text;
    if (!body.empty() && (body.front() == '-' || body.front() == '+'))
        body.remove_prefix(1);
    int digits = 0;
    int points = 0;
    for (char c : body) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    // "-.5" and "12." pass; "-", "." and "1.2.3" do not, and "1e3" has already failed at its
    // letter.
    if (digits == 0 || points > 1)
        return std::nullopt;

    // from_chars takes no plus sign and always reads the C locale's point.
    const bool negative = !text.empty() && text.front() == '-';
    double value = 0;
    const auto res =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::fixed);
    // A number too large for a double fails here as well.
    if (res.ec != std::errc() || res.ptr != body.data() + body.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

int ClampIndex(FieldKind kind, int index) {
    return std::clamp(index, 0, ScaleOf(kind).top);
}

std::string IndexText(FieldKind kind, int index) {
    const FieldScale& s = ScaleOf(kind);
    return model::GeneralText(s.table[static_cast<std::size_t>(ClampIndex(kind, index))]);
}

Validated ValidateTyped(FieldKind kind, std::string_view text, int currentIndex) {
    const std::optional<double> typed = ParseTypedNumber(text);
    // The index goes back as it came, while IndexText clamps it for the text.
    if (!typed)
        return {currentIndex, IndexText(kind, currentIndex)};
    const FieldScale& s = ScaleOf(kind);
    double v = *typed;
    if (v > s.high)
        v = s.high;
    else if (v < s.low)
        v = s.low;
    // A gain of 15 is first cut to 12, then matched to the table.
    const int index = model::NearestIndex(s.table, v);
    return {index, IndexText(kind, index)};
}

std::optional<int> StepIndex(FieldKind kind, int index, bool up) {
    const int top = ScaleOf(kind).top;
    // An index beyond the table comes back to the top entry, whichever way the step goes; no value
    // means the end is reached.
    if (index > top)
        return top;
    if (up)
        return index < top ? std::optional<int>(index + 1) : std::nullopt;
    return index > 0 ? std::optional<int>(index - 1) : std::nullopt;
}

} // namespace editors
