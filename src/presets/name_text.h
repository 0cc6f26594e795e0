#pragma once

#include "model/preset_names.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace presets {

// How a stored name is shown: one character per byte, a zero byte as a blank, always the
// full 20 characters; a name holding any other control or non-ASCII byte shows as empty.
std::string NameDisplayText(std::span<const std::uint8_t, model::kNameSize> name);

// A typed name without the blanks and control characters around it.
std::string TrimName(std::string_view text);

// Item text of a preset slot: its label, ":" and the name (slot 0-31).
std::string SlotItemText(int slot, const std::string& name);

} // namespace presets
