#pragma once

#include "protocol/meter_reply.h"
#include "protocol/replies.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace admin {

// Texts of the monitoring box from a meter reading.
struct MeterTexts {
    std::string temperature;                          // ">=70", "<=10" or the degrees, without unit
    std::string attenuation;                          // "6 dB"
    std::string values[protocol::meter::kValueCount]; // the further values in decimal
};

// The temperature text of a sensor reading (model::SensorText of its nearest entry).
std::string TemperatureText(int reading);
// The texts of a meter reading (protocol::DecodeMeter).
MeterTexts MeterTextsOf(const protocol::MeterReading& meter);

} // namespace admin
