/*
 * Turns stored name bytes into text for display, trims typed names and puts the slot label before
 * a name.
 */
#include "presets/name_text.h"

namespace presets {

std::string NameDisplayText(std::span<const std::uint8_t, model::kNameSize> name) {
    std::string text;
    text.reserve(name.size());
    for (std::uint8_t b : name) {
        // Tested before the range, or one zero byte would make the whole name show as empty.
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
    // Compared unsigned: where char is signed, bytes from 128 up would be negative and be trimmed
    // as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string SlotItemText(int slot, const std::string& name) {
    return std::string(model::SlotLabels[static_cast<std::size_t>(slot)]) + ":" + name;
}

} // namespace presets
