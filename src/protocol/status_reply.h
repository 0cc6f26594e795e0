#pragma once

#include "model/preset_names.h"
#include "model/system_data.h"
#include "model/unit_status.h"
#include "protocol/replies.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

// A unit's status from its meter reply and what is known of it besides.
namespace protocol {

// The status of a unit whose meter reading just came; the threshold and the current preset
// come from its device-wide data, the preset's name from its names, each when read already.
model::UnitStatus StatusOfMeter(const model::UnitIdentity& unit, const MeterReading& meter,
                                const model::SystemData* system, const model::PresetNames* names,
                                std::chrono::system_clock::time_point seen);

// The same from the meter reply's frame; nothing when the frame is too short for a reading.
std::optional<model::UnitStatus> DecodeUnitStatus(std::span<const std::uint8_t> meterFrame,
                                                  const model::UnitIdentity& unit,
                                                  const model::SystemData* system,
                                                  const model::PresetNames* names,
                                                  std::chrono::system_clock::time_point seen);

} // namespace protocol
