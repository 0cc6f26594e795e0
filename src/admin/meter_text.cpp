/*
 * Turns a decoded meter reading into display strings: the temperature reading is mapped to a
 * sensor index and that to its text, while the other numbers are printed in decimal.
 */
#include "admin/meter_text.h"

#include "model/sensor_scale.h"
#include "protocol/frame.h"
#include "protocol/meter_reply.h"

namespace admin {

using namespace protocol::meter;

std::string TemperatureText(int reading) {
    return model::SensorText(model::SensorIndexOf(reading));
}

MeterTexts MeterTextsOf(const protocol::MeterReading& meter) {
    MeterTexts t;
    t.temperature = TemperatureText(meter.reading);
    t.attenuation = std::to_string(meter.attenuation) + " dB";
    for (std::size_t i = 0; i < kValueCount; ++i)
        t.values[i] = std::to_string(meter.values[i]);
    return t;
}

} // namespace admin
