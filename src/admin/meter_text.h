#pragma once

#include "protocol/meter_reply.h"
#include "protocol/replies.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace admin {

// Texts of the monitoring box from a meter reply's payload.
struct MeterTexts {
    std::string temperature;                          // ">=70", "<=10" or the degrees, without unit
    std::string attenuation;                          // "6 dB"
    std::string values[protocol::meter::kValueCount]; // the further values in decimal
};

// The sensor reading of a meter payload; 0 when the payload is too short to hold it.
int SensorReading(std::span<const std::uint8_t> payload);
std::string TemperatureText(int reading);
// No texts for a payload shorter than a meter reply's.
std::optional<MeterTexts> DecodeMeter(std::span<const std::uint8_t> payload);
MeterTexts MeterTextsOf(const protocol::MeterReading& meter);

} // namespace admin
