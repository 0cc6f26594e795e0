#pragma once

#include "model/preset_names.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace presets {

// How a stored name is shown and how a typed one is trimmed live with the names in the model,
// where a unit's status takes its preset's name from too.
using model::NameDisplayText;
using model::TrimName;

// Item text of a preset slot: its label, ":" and the name (slot 0-31).
std::string SlotItemText(int slot, const std::string& name);

} // namespace presets
