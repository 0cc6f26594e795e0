#include "admin/meter_text.h"

#include "model/sensor_scale.h"

namespace admin {

int SensorReading(std::span<const std::uint8_t> payload) {
    return payload.size() < 4 ? 0 : payload[2] * 256 + payload[3];
}

std::string TemperatureText(int reading) {
    const int entry = model::SensorIndexOf(reading);
    if (entry == 0)
        return ">=70";
    if (entry == model::kSensorEntries - 1)
        return "<=10";
    return std::to_string(model::SensorTemperature(entry));
}

std::optional<MeterTexts> DecodeMeter(std::span<const std::uint8_t> payload) {
    if (payload.size() < 8)
        return std::nullopt;
    MeterTexts t;
    t.temperature = TemperatureText(SensorReading(payload));
    t.attenuation = std::to_string(payload[4]) + " dB";
    for (std::size_t i = 0; i < 3; ++i)
        t.values[i] = std::to_string(payload[5 + i]);
    return t;
}

} // namespace admin
