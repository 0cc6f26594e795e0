#pragma once

#include "model/preset_names.h"
#include "model/system_data.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// One unit's health as the bus last showed it, and what changed between two such views.
namespace model {

// Worst first, so that sorting by state puts the units in trouble at the top.
enum class UnitState {
    Offline,  // the unit does not answer
    Hot,      // within kHotMarginCelsius of its temperature threshold, or over it
    Limiting, // the unit attenuates to protect itself
    Online,   // answering and well
};

// A unit is hot this close below its threshold already.
inline constexpr int kHotMarginCelsius = 5;

// The temperature as the sensor's table tells it: entry 0 is 70 degrees or more, the last
// entry 10 degrees or less.
struct SensorTemperatureValue {
    int entry = 0; // 0-30 of model::SensorScale

    int celsius() const;      // the entry's degrees (70 for ">=70", 10 for "<=10")
    std::string text() const; // as the monitoring box shows it: ">=70", "42", "<=10"
    friend bool operator==(const SensorTemperatureValue&, const SensorTemperatureValue&) = default;
};

// The unit's current preset: its group number 1-20 and its name as the unit holds it, without
// the blanks around it (nothing until the names were read; empty when the slot has none).
struct CurrentPreset {
    int number = 0;
    std::optional<std::string> name;
    friend bool operator==(const CurrentPreset&, const CurrentPreset&) = default;
};

struct UnitStatus {
    int id = 0;      // the user's id, 1-250
    std::string bus; // where the unit's bus is connected: a serial port or a gateway location
    std::string name;
    bool online = false;
    UnitState state = UnitState::Offline;
    // What the unit told last; nothing until it has told it.
    std::optional<SensorTemperatureValue> temperature;
    std::optional<int> thresholdCelsius; // nothing too when its index names no entry
    int attenuationDb = 0;
    std::optional<CurrentPreset> preset; // nothing too when no group is current
    std::optional<std::chrono::system_clock::time_point> lastSeen;

    friend bool operator==(const UnitStatus&, const UnitStatus&) = default;
};

// The state the values give: offline over hot over limiting over online. A temperature or a
// threshold not known makes no unit hot.
UnitState StateOf(bool online, std::optional<int> celsius, std::optional<int> thresholdCelsius,
                  int attenuationDb);
UnitState StateOf(const UnitStatus& status);

// Who a unit is: what the caller knows of it before any reply.
struct UnitIdentity {
    int id = 0;
    std::string bus;
    std::string name;
};

// The status of a unit that has just answered its meter request: the sensor reading and the
// attenuation from that reply, the threshold and the current preset from its device-wide data
// and the preset's name from its names, each when read already.
UnitStatus AnsweredStatus(const UnitIdentity& unit, int sensorReading, int attenuationDb,
                          const SystemData* system, const PresetNames* names,
                          std::chrono::system_clock::time_point seen);

// The same for a unit that answered before its meters were read: no temperature known yet.
UnitStatus AnsweredStatus(const UnitIdentity& unit, const SystemData* system,
                          const PresetNames* names, std::chrono::system_clock::time_point seen);

// A unit not heard yet: offline, nothing known of it.
UnitStatus UnseenStatus(const UnitIdentity& unit);
// A unit that stopped answering: offline, with what it told last and when it was last seen.
UnitStatus UnansweredStatus(UnitStatus last);

// The threshold in degrees of the device-wide data; nothing when its index names no entry.
std::optional<int> ThresholdCelsiusOf(const SystemData& system);
// The current preset of the device-wide data; nothing when none of the twenty is current.
std::optional<CurrentPreset> CurrentPresetOf(const SystemData& system, const PresetNames* names);

// What can happen to a unit's health, in the order HealthEvents gives them.
enum class HealthEvent {
    Online,    // it answers again (or for the first time)
    Offline,   // it stopped answering
    Hot,       // it became hot
    Cool,      // it is no longer hot
    Limiting,  // it began to attenuate
    Unlimited, // it stopped attenuating
    Preset,    // its current preset changed: another number, or the same one renamed
};

// The events from one status of a unit to the next, at most one of each, in the order of
// HealthEvent: whether it answers first, then its heat, its limiting and its preset.
//
// An offline status tells nothing of the unit's heat, limiting or preset: a unit going offline
// gives only Offline, and one coming online gives Online and then Hot and Limiting if it is
// hot or limiting now. A preset change is told when both statuses know a preset and the
// numbers differ, or both know its name and the names differ; on coming back online too
// (against the last preset known before). Learning a preset or its name is no change.
std::vector<HealthEvent> HealthEvents(const UnitStatus& before, const UnitStatus& after);

} // namespace model
