/*
 * Picks the next unit to ask and what to ask it, and turns each reply, or its absence, into a unit
 * status and health events. next() walks the units from cursor_ and takes the first that dueAt()
 * allows, with readFor() choosing the read. The caller then reports back through meterIn(),
 * systemDataIn(), namesIn() or unanswered(), which update the misses, retry times and stored data
 * that the next choice rests on. unanswered() looks at the unit's last request, so a result must
 * be reported before that unit is asked again.
 */
#include "model/poll_schedule.h"

#include <algorithm>

namespace model {

void PollSchedule::setUnits(const std::vector<UnitIdentity>& units) {
    std::vector<Unit> next;
    next.reserve(units.size());
    for (const UnitIdentity& who : units) {
        // Of two entries with the same id the first wins; find() would never reach the second.
        if (std::any_of(next.begin(), next.end(),
                        [&](const Unit& u) { return u.who.id == who.id; }))
            continue;
        Unit u;
        // units_ still holds the old list here, so a unit that stays keeps its data, misses and
        // retry time; one left out loses them.
        if (const Unit* before = find(who.id))
            u = *before;
        else
            u.status = UnseenStatus(who);
        u.who = who;
        u.status.bus = who.bus;
        u.status.name = who.name;
        next.push_back(std::move(u));
    }
    units_ = std::move(next);
    if (cursor_ >= units_.size())
        cursor_ = 0;
}

// The pointer goes into units_ and dangles once setUnits() replaces the list.
PollSchedule::Unit* PollSchedule::find(int id) {
    const auto it =
        std::find_if(units_.begin(), units_.end(), [id](const Unit& u) { return u.who.id == id; });
    return it == units_.end() ? nullptr : &*it;
}

const PollSchedule::Unit* PollSchedule::find(int id) const {
    return const_cast<PollSchedule*>(this)->find(id);
}

bool PollSchedule::whole(const Unit& u) const {
    return u.names && u.system && u.meter && !u.namesDue && !u.systemDue;
}

// When a unit may be asked next; nothing when it is not to be asked at all.
std::optional<PollSchedule::Ms> PollSchedule::dueAt(const Unit& u) const {
    if (excluded_ && *excluded_ == u.who.id)
        return std::nullopt;
    const bool offline = u.misses >= kMissesOffline;
    if (once_ && (offline || whole(u)))
        return std::nullopt;
    // Zero means due at once: a unit never asked, or one not offline while no least interval is
    // set.
    Ms at = 0;
    if (u.askedAt && leastInterval_ > 0)
        at = *u.askedAt + leastInterval_;
    // An offline unit waits for the later of the two limits, so a long least interval also
    // stretches the short retries.
    if (offline)
        at = std::max(at, u.retryAt);
    return at;
}

bool PollSchedule::due(const Unit& u, Ms now) const {
    const std::optional<Ms> at = dueAt(u);
    return at && *at <= now;
}

// A unit not heard yet, or offline, is probed with the shortest request, its meters; one that
// answers has its names read first, then its device-wide data, then its meters turn by turn.
PollRead PollSchedule::readFor(const Unit& u, Ms now) const {
    if (!u.status.online)
        return PollRead::Meter;
    if (!u.names || u.namesDue)
        return PollRead::Names;
    if (!u.system || u.systemDue || !u.systemAt || now - *u.systemAt >= times_.systemDataEvery)
        return PollRead::SystemData;
    return PollRead::Meter;
}

std::optional<PollRequest> PollSchedule::next(Ms now) {
    const std::size_t n = units_.size();
    // With three units and cursor_ at 2 the order tried is 2, 0, 1. An empty list skips the loop,
    // so the modulo never divides by zero.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = (cursor_ + i) % n;
        Unit& u = units_[at];
        if (!due(u, now))
            continue;
        cursor_ = (at + 1) % n;
        const PollRead read = readFor(u, now);
        u.askedAt = now;
        u.asked = read;
        // Counted from the asking, not the reply: after a request at 5000 the default interval
        // makes the next routine read due at 65000.
        if (read == PollRead::SystemData)
            u.systemAt = now;
        return PollRequest{u.who.id, read};
    }
    return std::nullopt;
}

std::optional<PollSchedule::Ms> PollSchedule::nextDue(Ms now) const {
    std::optional<Ms> first;
    for (const Unit& u : units_) {
        const std::optional<Ms> at = dueAt(u);
        if (at && (!first || *at < *first))
            first = at;
    }
    // A time already past is given as now, so the result never lies before it.
    if (first)
        first = std::max(*first, now);
    return first;
}

bool PollSchedule::settled() const {
    return std::all_of(units_.begin(), units_.end(),
                       [this](const Unit& u) { return u.misses >= kMissesOffline || whole(u); });
}

// What the replies told of a unit, as a status: the meters' values once they came, the
// threshold and the preset from its device-wide data, the preset's name from its names.
std::vector<HealthEvent> PollSchedule::answered(Unit& u, Seen seen) {
    // Any reply ends the backoff, and the next loss counts as the first again.
    u.misses = 0;
    u.retryAfter = 0;
    u.retryAt = 0;
    const SystemData* system = u.system ? &*u.system : nullptr;
    const PresetNames* names = u.names ? &*u.names : nullptr;
    UnitStatus now =
        u.meter ? AnsweredStatus(u.who, u.meter->first, u.meter->second, system, names, seen)
                : AnsweredStatus(u.who, system, names, seen);
    std::vector<HealthEvent> events = HealthEvents(u.status, now);
    u.status = std::move(now);
    u.known = true;
    return events;
}

std::vector<HealthEvent> PollSchedule::meterIn(int id, int sensorReading, int attenuationDb,
                                               Seen seen) {
    Unit* u = find(id);
    if (!u)
        return {};
    u->meter = std::make_pair(sensorReading, attenuationDb);
    return answered(*u, seen);
}

std::vector<HealthEvent> PollSchedule::systemDataIn(int id, const SystemData& data, Seen seen) {
    Unit* u = find(id);
    if (!u)
        return {};
    u->system = data;
    u->systemDue = false;
    return answered(*u, seen);
}

std::vector<HealthEvent> PollSchedule::namesIn(int id, const PresetNames& names, Seen seen) {
    Unit* u = find(id);
    if (!u)
        return {};
    u->names = names;
    u->namesDue = false;
    return answered(*u, seen);
}

std::vector<HealthEvent> PollSchedule::unanswered(int id, Ms now) {
    Unit* u = find(id);
    if (!u)
        return {};
    // A lost read of the device-wide data is asked again at the unit's next turn.
    if (u->asked == PollRead::SystemData)
        u->systemAt.reset();
    ++u->misses;
    if (u->misses < kMissesOffline)
        return {};
    // With the default times the waits run 2000, 4000, 8000, 16000, 32000 and then 60000, since
    // 64000 is cut to the longest.
    u->retryAfter = u->misses == kMissesOffline ? times_.firstRetry
                                                : std::min(u->retryAfter * 2, times_.longestRetry);
    u->retryAt = now + u->retryAfter;
    // Going offline is told once, at the second miss; later misses only set the next retry.
    if (u->misses > kMissesOffline)
        return {};
    const UnitStatus before = u->status;
    u->status = UnansweredStatus(u->status);
    std::vector<HealthEvent> events = HealthEvents(before, u->status);
    // Found offline before it ever answered: that is news too.
    if (!u->known && events.empty())
        events.push_back(HealthEvent::Offline);
    u->known = true;
    return events;
}

// The flag stays up until systemDataIn() takes it down, so a lost reply does not lose the recall.
void PollSchedule::recalled(std::optional<int> id) {
    for (Unit& u : units_)
        if (!id || u.who.id == *id)
            u.systemDue = true;
}

void PollSchedule::saved(std::optional<int> id) {
    for (Unit& u : units_)
        if (!id || u.who.id == *id)
            u.namesDue = true;
}

std::optional<UnitStatus> PollSchedule::status(int id) const {
    if (const Unit* u = find(id))
        return u->status;
    return std::nullopt;
}

std::vector<UnitStatus> PollSchedule::statuses() const {
    std::vector<UnitStatus> all;
    all.reserve(units_.size());
    for (const Unit& u : units_)
        all.push_back(u.status);
    return all;
}

} // namespace model
