#pragma once

#include "model/unit_status.h"

#include <QString>

#include <chrono>

// The texts of the Units window's cells, each from one status; "-" for what a unit has not
// told.
namespace units {

// "offline", "hot", "limiting", "online".
QString StateText(model::UnitState state);
// "3 Bar 2": the number and the name the unit holds; "3" without a name; empty with no preset.
QString PresetText(const model::UnitStatus& status);
// "42 °C / 60 °C": the temperature against the threshold; "-" for a part not known.
QString TemperatureText(const model::UnitStatus& status);
// "5 dB"; "-" until the first meter reply, which tells it together with the temperature.
QString AttenuationText(const model::UnitStatus& status);
// The local time as "hh:mm:ss".
QString ClockText(std::chrono::system_clock::time_point t);
// ClockText of the last reply, or "never".
QString LastSeenText(const model::UnitStatus& status);

} // namespace units
