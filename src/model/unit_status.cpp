/*
 * Builds a unit's status from what its replies told and compares two statuses to find the health
 * events. The AnsweredStatus() overloads, UnseenStatus() and UnansweredStatus() each fill in the
 * values first and call StateOf() last, because the state is derived from them. HealthEvents()
 * does not use the state but tests heat and attenuation itself, so a unit that is both hot and
 * limiting shows as Hot yet gives both events.
 */
#include "model/unit_status.h"

#include "model/sensor_scale.h"

namespace model {

namespace {

// With a threshold of 60 degrees a unit is hot from 55 on.
bool Hot(std::optional<int> celsius, std::optional<int> thresholdCelsius) {
    return celsius && thresholdCelsius && *celsius >= *thresholdCelsius - kHotMarginCelsius;
}

bool Hot(const UnitStatus& s) {
    return Hot(s.temperature ? std::optional<int>(s.temperature->celsius()) : std::nullopt,
               s.thresholdCelsius);
}

bool Limiting(const UnitStatus& s) {
    return s.attenuationDb > 0;
}

} // namespace

int SensorTemperatureValue::celsius() const {
    return SensorTemperature(entry);
}

std::string SensorTemperatureValue::text() const {
    return SensorText(entry);
}

UnitState StateOf(bool online, std::optional<int> celsius, std::optional<int> thresholdCelsius,
                  int attenuationDb) {
    if (!online)
        return UnitState::Offline;
    if (Hot(celsius, thresholdCelsius))
        return UnitState::Hot;
    if (attenuationDb > 0)
        return UnitState::Limiting;
    return UnitState::Online;
}

UnitState StateOf(const UnitStatus& s) {
    return StateOf(s.online,
                   s.temperature ? std::optional<int>(s.temperature->celsius()) : std::nullopt,
                   s.thresholdCelsius, s.attenuationDb);
}

std::optional<int> ThresholdCelsiusOf(const SystemData& system) {
    const int index = system.bytes[SystemData::kTemperatureThreshold];
    if (index >= kSensorEntries)
        return std::nullopt;
    return SensorTemperature(index);
}

std::optional<CurrentPreset> CurrentPresetOf(const SystemData& system, const PresetNames* names) {
    const int group = system.bytes[SystemData::kCurrentGroup];
    // Also keeps the group within the range that PresetNames::name() asserts.
    if (group < 1 || group > kGroupCount)
        return std::nullopt;
    // The name starts as nothing, which differs from an empty one: HealthEvents() compares names
    // only when both are present.
    CurrentPreset preset{group, {}};
    if (names)
        preset.name = TrimName(NameDisplayText(names->name(group)));
    return preset;
}

UnitStatus AnsweredStatus(const UnitIdentity& unit, int sensorReading, int attenuationDb,
                          const SystemData* system, const PresetNames* names,
                          std::chrono::system_clock::time_point seen) {
    UnitStatus s = AnsweredStatus(unit, system, names, seen);
    s.temperature = SensorTemperatureValue{SensorIndexOf(sensorReading)};
    s.attenuationDb = attenuationDb;
    // The state set by the call above knew neither temperature nor attenuation, so it must be
    // worked out again.
    s.state = StateOf(s);
    return s;
}

UnitStatus AnsweredStatus(const UnitIdentity& unit, const SystemData* system,
                          const PresetNames* names, std::chrono::system_clock::time_point seen) {
    UnitStatus s;
    s.id = unit.id;
    s.bus = unit.bus;
    s.name = unit.name;
    s.online = true;
    if (system) {
        s.thresholdCelsius = ThresholdCelsiusOf(*system);
        s.preset = CurrentPresetOf(*system, names);
    }
    s.lastSeen = seen;
    s.state = StateOf(s);
    return s;
}

UnitStatus UnseenStatus(const UnitIdentity& unit) {
    UnitStatus s;
    s.id = unit.id;
    s.bus = unit.bus;
    s.name = unit.name;
    s.state = StateOf(s);
    return s;
}

UnitStatus UnansweredStatus(UnitStatus last) {
    last.online = false;
    last.state = StateOf(last);
    return last;
}

std::vector<HealthEvent> HealthEvents(const UnitStatus& before, const UnitStatus& after) {
    std::vector<HealthEvent> events;
    // Returning here keeps a hot unit that goes offline from being reported as cooled.
    if (!after.online) {
        if (before.online)
            events.push_back(HealthEvent::Offline);
        return events;
    }
    const bool cameOnline = !before.online;
    if (cameOnline)
        events.push_back(HealthEvent::Online);
    // What held before the silence does not count: a unit still hot on its return gives Hot again,
    // and one now cooler gives no Cool.
    const bool wasHot = !cameOnline && Hot(before);
    if (Hot(after) != wasHot)
        events.push_back(wasHot ? HealthEvent::Cool : HealthEvent::Hot);
    const bool wasLimiting = !cameOnline && Limiting(before);
    if (Limiting(after) != wasLimiting)
        events.push_back(wasLimiting ? HealthEvent::Unlimited : HealthEvent::Limiting);
    // cameOnline plays no part here, since UnansweredStatus() keeps the last preset: a unit lost
    // on preset 3 and back on 5 gives Preset after Online.
    if (before.preset && after.preset &&
        (before.preset->number != after.preset->number ||
         (before.preset->name && after.preset->name && before.preset->name != after.preset->name)))
        events.push_back(HealthEvent::Preset);
    return events;
}

} // namespace model
