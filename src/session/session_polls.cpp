// The other units of the bus, kept an eye on: which one is asked what is the schedule's; the
// requests, the replies and the silences are the session's. The window's pump gives every
// other idle tick to them; a client polls them in an operation of its own. Their replies go
// here alone: the window's handlers and its watchdog hear the edited unit only.
#include "session/device_session.h"

#include "session/waiting.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace session {

namespace {

std::uint8_t CommandOf(model::PollRead read) {
    switch (read) {
    case model::PollRead::Names:
        return protocol::CmdPresetNames;
    case model::PollRead::SystemData:
        return protocol::CmdSystemData;
    case model::PollRead::Meter:
        break;
    }
    return protocol::CmdMeter;
}

std::uint8_t WireOf(int userId) {
    return static_cast<std::uint8_t>(userId - 1);
}

} // namespace

void DeviceSession::setPolledUnits(const std::vector<model::UnitIdentity>& units,
                                   int leastIntervalMs) {
    polls_.setUnits(units);
    polls_.setLeastInterval(leastIntervalMs);
    polls_.setTimes(pacing_.polls);
    seedEdited();
    // A request to a unit no longer listed is no one's any more.
    if (pollAsked_ && !polls_.listed(pollAsked_->request.id)) {
        pollAsked_.reset();
        pollTimer_->stop();
        kickBus();
    }
}

// The unit whose replies the window's handlers take: the one the requests go to, or while
// broadcasting the one chosen in the list, which answers the reads.
std::uint8_t DeviceSession::editedWireId() const {
    return static_cast<std::uint8_t>(Link.BroadcastMode ? selectedId_ : Link.DeviceId);
}

// How long a polled unit's reply is awaited from the end of its request on the line: the
// reply's own time on the line, and the unit's time to answer. The window's pump allows what
// its own meter request is allowed, half a tick; a client, on a line that may be a network's,
// as long as a gateway's probe.
int DeviceSession::pollReplyMs(model::PollRead read) const {
    const std::size_t reply =
        protocol::FindDispatch(CommandOf(read))->payloadLength + protocol::kFrameOverhead;
    return lineMs(reply) + (role_ == Role::Window ? pacing_.pump / 2
                                                  : std::max(pacing_.pump, pacing_.networkProbe));
}

// An idle tick of the window's pump that is the other units' turn: the next request the
// schedule has, if any unit is due.
bool DeviceSession::pumpPoll() {
    polls_.setExcluded(editedWireId() + 1);
    const std::optional<model::PollRequest> r = polls_.next(clock_->elapsed());
    if (!r)
        return false;
    // Not through send(): an unanswered read of another unit says nothing of the edited one.
    transmit(protocol::Encode(protocol::Request::Read(WireOf(r->id), CommandOf(r->read))));
    // A meter reply is due until the next tick, as the pump's own; a longer one for as long
    // as the line needs to carry it.
    const int ms = std::max(pacing_.pump, msUntilLineFree() + pollReplyMs(r->read));
    pollAsked_ = PollAsked{*r, clock_->elapsed() + ms};
    pollTimer_->start(ms);
    return true;
}

// The polled unit's reply did not come in its time.
void DeviceSession::pollLost() {
    if (!pollAsked_)
        return;
    const int id = pollAsked_->request.id;
    pollAsked_.reset();
    pollTimer_->stop();
    pollTold(id, polls_.unanswered(id, clock_->elapsed()));
}

// A complete frame from a polled unit other than the edited one is the schedule's: the reply
// to its request outstanding, or a late one, which is dropped. While a search runs every
// reply is the search's.
bool DeviceSession::takePolled(const protocol::Frame& frame, const protocol::DispatchEntry* e) {
    if (role_ != Role::Window || polls_.empty() || running_ == Operation::Search || meterHeard_)
        return false;
    const std::uint8_t from = frame[protocol::kOffDeviceId];
    if (from == editedWireId() || !polls_.listed(from + 1))
        return false;
    // A sequence that asked this unit itself (a copy to it) awaits its reply.
    if (outstanding_ && outstanding_->request_.deviceId == from)
        return false;
    if (pollAsked_ && WireOf(pollAsked_->request.id) == from && e &&
        e->command == CommandOf(pollAsked_->request.read) && protocol::LongEnoughFor(*e, frame)) {
        const model::PollRequest r = pollAsked_->request;
        pollAsked_.reset();
        pollTimer_->stop();
        pollAnswered(r, frame);
    }
    return true;
}

// The edited unit's own replies, as the handlers take them, tell the polls of its status too
// when it is listed: it is never asked by them.
void DeviceSession::observeEdited(const protocol::Frame& frame, const protocol::DispatchEntry* e) {
    if (role_ != Role::Window || !e || !protocol::LongEnoughFor(*e, frame))
        return;
    const std::uint8_t from = frame[protocol::kOffDeviceId];
    if (from != editedWireId())
        return;
    // Kept for a listing to come: the edited unit's names are read once, by the read chain.
    if (e->handler == protocol::ReplyHandler::PresetNames)
        if (const auto names = protocol::DecodeNames(frame))
            editedNames_ = std::make_pair(from, *names);
    if (!polls_.listed(from + 1))
        return;
    switch (e->handler) {
    case protocol::ReplyHandler::Meter:
        pollAnswered({from + 1, model::PollRead::Meter}, frame);
        break;
    case protocol::ReplyHandler::SystemData:
        pollAnswered({from + 1, model::PollRead::SystemData}, frame);
        break;
    case protocol::ReplyHandler::PresetNames:
        pollAnswered({from + 1, model::PollRead::Names}, frame);
        break;
    default:
        break;
    }
}

// The edited unit newly listed: what the read chain told of it (its device-wide data, its
// names) is its status at once, rather than after its next read.
void DeviceSession::seedEdited() {
    if (role_ != Role::Window || !Link.LinkOpen)
        return;
    const std::uint8_t edited = editedWireId();
    const int id = edited + 1;
    const std::optional<model::UnitStatus> known = polls_.status(id);
    if (!known || known->online)
        return;
    const auto seen = std::chrono::system_clock::now();
    std::vector<model::HealthEvent> events;
    bool told = false;
    if (const std::optional<model::SystemData> d = unitData(edited)) {
        events = polls_.systemDataIn(id, *d, seen);
        told = true;
    }
    if (editedNames_ && editedNames_->first == edited) {
        for (model::HealthEvent h : polls_.namesIn(id, editedNames_->second, seen))
            if (std::find(events.begin(), events.end(), h) == events.end())
                events.push_back(h);
        told = true;
    }
    if (told)
        pollTold(id, events);
}

void DeviceSession::pollAnswered(const model::PollRequest& r, const protocol::Frame& frame) {
    const auto seen = std::chrono::system_clock::now();
    std::vector<model::HealthEvent> events;
    switch (r.read) {
    case model::PollRead::Meter:
        if (const auto m = protocol::DecodeMeter(frame))
            events = polls_.meterIn(r.id, m->reading, m->attenuation, seen);
        break;
    case model::PollRead::SystemData:
        if (const auto d = protocol::DecodeSystemData(frame))
            events = polls_.systemDataIn(r.id, *d, seen);
        break;
    case model::PollRead::Names:
        if (const auto n = protocol::DecodeNames(frame))
            events = polls_.namesIn(r.id, *n, seen);
        break;
    }
    pollTold(r.id, events);
}

void DeviceSession::pollTold(int id, const std::vector<model::HealthEvent>& events) {
    if (const std::optional<model::UnitStatus> s = polls_.status(id))
        emit unitPolled(*s, events);
}

// A recall or a save reached a unit, or every unit: the polls read what it changed again.
void DeviceSession::presetsTouched(std::uint8_t wireId, bool recall) {
    const std::optional<int> id =
        wireId == protocol::kBroadcastId ? std::nullopt : std::optional<int>(wireId + 1);
    if (recall)
        polls_.recalled(id);
    else
        polls_.saved(id);
}

// ---- a client's poll ------------------------------------------------------------------------

void DeviceSession::pollUnits(bool once, Done<Nothing> done) {
    struct Seq {
        static Task<Result<Nothing>> run(DeviceSession* s, bool once) {
            co_return co_await s->pollSequence(once);
        }
    };
    runClient(Seq::run(this, once), std::move(done));
}

Task<Result<Nothing>> DeviceSession::pollSequence(bool once) {
    polls_.setExcluded(std::nullopt);
    polls_.setOnce(once);
    struct Back {
        model::PollSchedule& p;
        ~Back() { p.setOnce(false); }
    } back{polls_};
    // Cancel is looked at between two requests, and at least this often while none is due.
    constexpr int kLongestRestMs = 200;
    while (true) {
        if (cancelled_) {
            Failure f;
            f.outcome = Outcome::Cancelled;
            co_return Result<Nothing>::Fail(f);
        }
        if (once && polls_.settled())
            co_return Result<Nothing>::Ok(Nothing{});
        const qint64 now = clock_->elapsed();
        const std::optional<model::PollRequest> r = polls_.next(now);
        if (!r) {
            const std::optional<qint64> due = polls_.nextDue(now);
            co_await pause(static_cast<int>(
                std::clamp<qint64>(due ? *due - now : kLongestRestMs, 1, kLongestRestMs)));
            continue;
        }
        RxBytes.clear();
        const Answer a =
            co_await exchangeTask(protocol::Request::Read(WireOf(r->id), CommandOf(r->read)),
                                  Policy{1, false}, pollReplyMs(r->read));
        if (a.outcome == Outcome::PortLost || a.outcome == Outcome::Ended) {
            Failure f = failure(a, WireOf(r->id), QStringLiteral("unit status"));
            co_return Result<Nothing>::Fail(f);
        }
        if (a.answered())
            pollAnswered(*r, a.frame);
        else
            pollTold(r->id, polls_.unanswered(r->id, clock_->elapsed()));
    }
}

} // namespace session
