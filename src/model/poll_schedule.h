#pragma once

#include "model/preset_names.h"
#include "model/system_data.h"
#include "model/unit_status.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Which unit of a bus is asked what next, when many are kept an eye on: round-robin, each unit
// at most once a round, what each unit is asked by what is known of it, and the units that do
// not answer asked less and less often. The caller sends the request, decodes the reply and
// tells it here; the health of every unit follows from what was told.
namespace model {

// What a unit is asked.
enum class PollRead {
    Names,      // its twenty preset names: once, and again after a save to it
    SystemData, // its device-wide data: every PollTimes::systemDataEvery, and after a recall
    Meter,      // its temperature and attenuation: every other turn
};

struct PollRequest {
    int id = 0; // the user's id, 1-250
    PollRead read = PollRead::Meter;
    friend bool operator==(const PollRequest&, const PollRequest&) = default;
};

// This many requests in a row unanswered, and the unit is offline.
inline constexpr int kMissesOffline = 2;

// The schedule's times, in milliseconds; a test may shorten them.
struct PollTimes {
    std::int64_t systemDataEvery = 60000; // a unit's device-wide data read again
    // An offline unit is asked again after 2 s, then 4, 8 … up to a minute.
    std::int64_t firstRetry = 2000;
    std::int64_t longestRetry = 60000;
};

class PollSchedule {
public:
    using Ms = std::int64_t; // a steady clock, in milliseconds
    using Seen = std::chrono::system_clock::time_point;

    // The units to keep an eye on, in the order of a round; what is known of a unit listed
    // before is kept, and who it is taken from the new list.
    void setUnits(const std::vector<UnitIdentity>& units);
    bool empty() const { return units_.empty(); }
    bool listed(int id) const { return find(id) != nullptr; }
    // The least time between two requests to one unit.
    void setLeastInterval(Ms ms) { leastInterval_ = ms; }
    void setTimes(const PollTimes& times) { times_ = times; }
    // A unit not to ask (the one the window edits: its requests are the pump's own).
    void setExcluded(std::optional<int> id) { excluded_ = id; }
    // Once: a unit read whole (names, device-wide data, meters) or found offline is asked
    // no more.
    void setOnce(bool once) { once_ = once; }

    // The next request, counted as asked at `now`; nothing while no unit is due.
    std::optional<PollRequest> next(Ms now);
    // When next() has a request: `now` when one is due, else the earliest time one will be;
    // nothing when none ever will (no unit listed, or all settled once).
    std::optional<Ms> nextDue(Ms now) const;
    // Every unit listed is read whole or offline.
    bool settled() const;

    // The reply to a request came: what it told, decoded. Each gives the health events of
    // the unit's new status against its last.
    std::vector<HealthEvent> meterIn(int id, int sensorReading, int attenuationDb, Seen seen);
    std::vector<HealthEvent> systemDataIn(int id, const SystemData& data, Seen seen);
    std::vector<HealthEvent> namesIn(int id, const PresetNames& names, Seen seen);
    // The request went unanswered (lost, or the link went away meanwhile) at `now`.
    std::vector<HealthEvent> unanswered(int id, Ms now);
    // A preset was recalled in the unit, or one saved to it: its device-wide data or its names
    // are asked again at its next turn. Nothing for an id: every unit (a broadcast).
    void recalled(std::optional<int> id);
    void saved(std::optional<int> id);

    // The status of a listed unit as the replies told it; nothing for a unit not listed.
    std::optional<UnitStatus> status(int id) const;
    // Every listed unit's status, in the order of a round.
    std::vector<UnitStatus> statuses() const;

private:
    struct Unit {
        UnitIdentity who;
        UnitStatus status;
        std::optional<SystemData> system;
        std::optional<PresetNames> names;
        std::optional<std::pair<int, int>> meter; // sensor reading, attenuation
        std::optional<Ms> askedAt;
        std::optional<PollRead> asked; // the read of its last request
        std::optional<Ms> systemAt;    // when its device-wide data was asked for last
        bool systemDue = false;
        bool namesDue = false;
        bool known = false; // it answered, or was found offline
        int misses = 0;
        Ms retryAfter = 0; // offline: how long until it is asked again
        Ms retryAt = 0;
    };

    Unit* find(int id);
    const Unit* find(int id) const;
    bool whole(const Unit& u) const;
    bool due(const Unit& u, Ms now) const;
    std::optional<Ms> dueAt(const Unit& u) const;
    PollRead readFor(const Unit& u, Ms now) const;
    std::vector<HealthEvent> answered(Unit& u, Seen seen);

    std::vector<Unit> units_;
    std::size_t cursor_ = 0;
    Ms leastInterval_ = 0;
    PollTimes times_;
    std::optional<int> excluded_;
    bool once_ = false;
};

} // namespace model
