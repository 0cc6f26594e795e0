/*
 * Stateless helpers that turn typed text or an arrow step into an index on a field's scale;
 * ValidateTyped takes its text from IndexText on both paths, so the field shows a scale entry even
 * after unreadable input.
 */
#include "editors/typed_value.h"

#include "model/field_values.h"
#include "model/value_text.h"

namespace editors {

// Judges one character without its position, so a second point or a misplaced minus passes here
// and is left to ValidateTyped.
bool AcceptsChar(model::Coding coding, char32_t c) {
    if ((c >= U'0' && c <= U'9') || c == U'.' || c == 8 || c == 13)
        return true;
    return coding == model::Coding::Gain && c == U'-';
}

int TopIndex(model::Coding coding) {
    return model::ScaleOf(coding)->top;
}

std::string IndexText(model::Coding coding, int index) {
    return model::GeneralText(*model::NumberOf(coding, model::Main, index));
}

Validated ValidateTyped(model::Coding coding, std::string_view text, int currentIndex) {
    const std::optional<double> typed = model::ParseTypedNumber(text);
    // The index goes back unclamped, even above the top, so unreadable text does not alter the
    // stored value.
    if (!typed)
        return {currentIndex, IndexText(coding, currentIndex)};
    const int index = model::NearestCode(coding, model::Main, *typed);
    return {index, IndexText(coding, index)};
}

std::optional<int> StepIndex(model::Coding coding, int index, bool up) {
    const int top = TopIndex(coding);
    // Must precede the direction test: with a top of 100, stepping down from 300 would otherwise
    // give 299, still off the scale.
    if (index > top)
        return top;
    if (up)
        return index < top ? std::optional<int>(index + 1) : std::nullopt;
    return index > 0 ? std::optional<int>(index - 1) : std::nullopt;
}

} // namespace editors
