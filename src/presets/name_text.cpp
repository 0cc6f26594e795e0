#include "presets/name_text.h"

namespace presets {

std::string NameDisplayText(std::span<const std::uint8_t, model::kNameSize> name) {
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

std::string SlotItemText(int slot, const std::string& name) {
    return std::string(model::SlotLabels[static_cast<std::size_t>(slot)]) + ":" + name;
}

} // namespace presets
