/*
 * Builds a unit's status from a meter reply by decoding the frame with DecodeMeter and handing the
 * reading, with whatever else is known of the unit, to the model.
 */
#include "protocol/status_reply.h"

namespace protocol {

model::UnitStatus StatusOfMeter(const model::UnitIdentity& unit, const MeterReading& meter,
                                const model::SystemData* system, const model::PresetNames* names,
                                std::chrono::system_clock::time_point seen) {
    return model::AnsweredStatus(unit, meter.reading, meter.attenuation, system, names, seen);
}

std::optional<model::UnitStatus> DecodeUnitStatus(std::span<const std::uint8_t> meterFrame,
                                                  const model::UnitIdentity& unit,
                                                  const model::SystemData* system,
                                                  const model::PresetNames* names,
                                                  std::chrono::system_clock::time_point seen) {
    const auto meter = DecodeMeter(meterFrame);
    // Only the meter frame can make this fail; the system and names pointers are passed on
    // unexamined, null included.
    if (!meter)
        return std::nullopt;
    return StatusOfMeter(unit, *meter, system, names, seen);
}

} // namespace protocol
