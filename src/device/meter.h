#pragma once

#include "model/sensor_scale.h"
#include "protocol/meter_reply.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace device {

using SimTime = std::chrono::microseconds;

// The sensor's readings come from model::SensorScale, the table the program reads them with.
using model::kSensorEntries;

// The sensor reading at a temperature, interpolated between the table's 2-degree steps and
// held at its ends outside 10-70 degrees.
std::uint16_t SensorReadingAt(double celsius);

// Temperature threshold in degrees for a threshold index of the device-wide data (0 = 70,
// 30 = 10); an index past the list counts as its last entry.
int ThresholdCelsius(int thresholdIndex);

// Attenuation the device applies to protect itself: 0 dB up to the threshold, then one dB for
// every degree (or part of one) above it.
int AttenuationDb(double celsius, int thresholdIndex);

// A limiter that holds the output down for a while now and then, whatever the temperature:
// in every period, from its phase on, it attenuates by depthDb for `length`. A zero period
// never attenuates.
struct LimiterCycle {
    std::chrono::seconds period{0};
    std::chrono::seconds length{0};
    std::chrono::seconds phase{0};
    int depthDb = 0;

    int attenuationAt(SimTime now) const;
};

// The heat sink of an idling amplifier: it sits near its base temperature and wanders slowly
// by a few degrees. A fixed temperature (tests, or a demo of the protection) stops the drift.
struct MeterState {
    double baseCelsius = 40.0;
    double driftCelsius = 1.5;             // peak wander either side of the base
    std::chrono::seconds driftPeriod{600}; // one slow swing
    std::chrono::seconds driftPhase{0};    // where in its swing the wander is at time zero
    std::optional<double> fixedCelsius;    // overrides base and drift
    // The reply's three further values, which the program shows as they come.
    std::array<std::uint8_t, protocol::meter::kValueCount> extra{};
    // Attenuation on top of the protection's own; the reply carries the larger of the two.
    std::optional<LimiterCycle> limiter;

    double temperatureAt(SimTime now) const;
};

// The payload of the meter reply (laid out in protocol/meter_reply.h).
std::array<std::uint8_t, protocol::kMeterPayload> MeterPayload(const MeterState& meter,
                                                               int thresholdIndex, SimTime now);

} // namespace device
