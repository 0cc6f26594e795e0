#include "presets/name_text.h"

namespace presets {

std::string SlotItemText(int slot, const std::string& name) {
    return std::string(model::SlotLabels[static_cast<std::size_t>(slot)]) + ":" + name;
}

} // namespace presets
