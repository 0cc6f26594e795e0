#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace admin {

// Texts of the monitoring box from a meter reply's payload.
struct MeterTexts {
    std::string temperature; // ">=70", "<=10" or the degrees, without unit
    std::string attenuation; // "6 dB"
    std::string values[3];   // payload bytes 5-7 in decimal
};

// The sensor reading is high byte first, unlike the image's two-byte values.
int SensorReading(std::span<const std::uint8_t> payload);
std::string TemperatureText(int reading);
// No texts for a payload shorter than the 8 bytes of a meter reply.
std::optional<MeterTexts> DecodeMeter(std::span<const std::uint8_t> payload);

} // namespace admin
