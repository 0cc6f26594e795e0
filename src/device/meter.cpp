/*
 * Computes what a simulated device reports about its heat: a temperature for the given moment
 * becomes a raw sensor reading and, against the threshold, an attenuation, and both are packed
 * into the reply's payload. Nothing is stored between calls, so the same state, threshold and time
 * give the same payload.
 */
#include "device/meter.h"

#include "protocol/meter_reply.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace device {

std::uint16_t SensorReadingAt(double celsius) {
    const auto& table = model::SensorScale;
    // Entry position: 0 at 70 degrees, 30 at 10 degrees.
    const double pos = std::clamp((model::kSensorTopCelsius - celsius) / model::kSensorStepCelsius,
                                  0.0, double(kSensorEntries - 1));
    // The whole part picks the entry and the rest is the way to the next: 41 degrees is position
    // 14.5, halfway between entries 14 and 15.
    const auto lower = static_cast<std::size_t>(std::floor(pos));
    // The last entry has no successor to interpolate towards.
    if (lower >= kSensorEntries - 1)
        return static_cast<std::uint16_t>(table.back());
    const double frac = pos - static_cast<double>(lower);
    const double r = table[lower] + frac * (table[lower + 1] - table[lower]);
    return static_cast<std::uint16_t>(std::lround(r));
}

int ThresholdCelsius(int thresholdIndex) {
    return model::SensorTemperature(std::clamp(thresholdIndex, 0, kSensorEntries - 1));
}

int AttenuationDb(double celsius, int thresholdIndex) {
    // Past the threshold the amplifier backs off; 30 dB is as far as it ever goes, by then
    // it is effectively muted.
    const double over = celsius - ThresholdCelsius(thresholdIndex);
    if (over <= 0.0)
        return 0;
    // Rounds up, so a part of a degree counts whole: 61.2 degrees against a threshold of 60 gives
    // 2 dB.
    return std::min(30, static_cast<int>(std::ceil(over)));
}

int LimiterCycle::attenuationAt(SimTime now) const {
    if (period.count() <= 0 || depthDb <= 0)
        return 0;
    const long long p = period.count();
    const long long since = std::chrono::duration_cast<std::chrono::seconds>(now - phase).count();
    // Before the phase `since` is negative and so is its remainder; adding p brings it into 0 to
    // p-1. With a period of 60, -10 becomes 50, not a value below any length.
    const long long within = (since % p + p) % p;
    return within < length.count() ? depthDb : 0;
}

double MeterState::temperatureAt(SimTime now) const {
    if (fixedCelsius)
        return *fixedCelsius;
    const double period = std::chrono::duration<double>(driftPeriod).count();
    if (period <= 0.0)
        return baseCelsius;
    const double t = std::chrono::duration<double>(now + driftPhase).count();
    // With the defaults, a quarter period (150 s) gives the peak of 41.5 degrees.
    return baseCelsius + driftCelsius * std::sin(2.0 * std::numbers::pi * t / period);
}

std::array<std::uint8_t, protocol::kMeterPayload> MeterPayload(const MeterState& meter,
                                                               int thresholdIndex, SimTime now) {
    const double celsius = meter.temperatureAt(now);
    const std::uint16_t reading = SensorReadingAt(celsius);
    using namespace protocol::meter;
    std::array<std::uint8_t, protocol::kMeterPayload> p{};
    // High byte first.
    p[kOffReading] = static_cast<std::uint8_t>(reading >> 8);
    p[kOffReading + 1] = static_cast<std::uint8_t>(reading & 0xFF);
    const int limited = meter.limiter ? meter.limiter->attenuationAt(now) : 0;
    p[kOffAttenuation] =
        static_cast<std::uint8_t>(std::max(AttenuationDb(celsius, thresholdIndex), limited));
    std::copy(meter.extra.begin(), meter.extra.end(), p.begin() + kOffValues);
    return p;
}

} // namespace device
