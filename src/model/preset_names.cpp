/*
 * Keeps preset names as fixed 20-byte fields and converts them: setName() fills a field from text,
 * NameDisplayText() turns a field back into text, and TrimName() takes off the padding.
 */
#include "model/preset_names.h"

#include <cassert>
#include <cstddef>

namespace model {

// The range is checked by the assert alone, so callers must keep to it where asserts are compiled
// out. Writing through the span changes the stored name.
std::span<std::uint8_t, kNameSize> PresetNames::name(int group) {
    assert(group >= 1 && group <= kGroupCount);
    return names_[static_cast<std::size_t>(group - 1)];
}

std::span<const std::uint8_t, kNameSize> PresetNames::name(int group) const {
    assert(group >= 1 && group <= kGroupCount);
    return names_[static_cast<std::size_t>(group - 1)];
}

// Every byte is overwritten, so nothing of a longer old name remains: "Bass" becomes four letters
// and sixteen blanks.
void PresetNames::setName(int group, std::string_view text) {
    auto out = name(group);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '};
}

const std::array<std::string_view, kSlotLabelCount> SlotLabels = {
    "Usr0",  "Usr1",  "Usr2",  "Usr3",  "Pre4",  "Pre5",  "Pre6",  "Pre7",
    "Pre8",  "Pre9",  "PreA",  "PreB",  "PreC",  "PreD",  "PreE",  "PreF",
    "Usr17", "Usr18", "Usr19", "Usr20", "Usr21", "Usr22", "Usr23", "Usr24",
    "Usr25", "Usr26", "PreA",  "PreB",  "PreC",  "PreD",  "PreE",  "PreF",
};

std::string NameDisplayText(std::span<const std::uint8_t, kNameSize> name) {
    std::string text;
    text.reserve(name.size());
    for (std::uint8_t b : name) {
        if (b == 0)
            text.push_back(' ');
        else if (b >= 32 && b <= 127)
            text.push_back(static_cast<char>(b));
        else
            return {};
    }
    return text;
}

std::string TrimName(std::string_view text) {
    // Without the cast, bytes above 127 would be negative where char is signed, and be trimmed as
    // blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace model
