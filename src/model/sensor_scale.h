#pragma once

#include <array>
#include <string>

// The device's temperature sensor: one reading for every 2 degrees from 70 C (entry 0) down
// to 10 C (entry 30). The reading rises as the temperature falls.
namespace model {

inline constexpr int kSensorEntries = 31;
inline constexpr int kSensorTopCelsius = 70; // entry 0
inline constexpr int kSensorStepCelsius = 2; // from one entry to the next
extern const std::array<int, kSensorEntries> SensorScale;

// Temperature of entry i, in degrees Celsius.
constexpr int SensorTemperature(int entry) {
    return kSensorTopCelsius - kSensorStepCelsius * entry;
}

// Nearest entry to a reading; a tie goes to the lower entry (the higher temperature), a
// reading below entry 0 gives 0, one above the last entry gives 30.
int SensorIndexOf(int reading);

// How the monitoring box shows entry i: ">=70" for the first, "<=10" for the last (the
// sensor cannot tell beyond them), else the degrees; without the unit.
std::string SensorText(int entry);

} // namespace model
