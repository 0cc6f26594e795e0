// A client's operations: the command line's today, and any other program's that talks to a
// unit through the session. Each is a sequence over the bus that runs when the one before it
// has ended, and tells its end, with a typed result, to the caller's callback.
#include "session/device_session.h"

#include "session/waiting.h"

#include "link/frame_trace.h"
#include "link/transport_factory.h"
#include "protocol/addressing.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace session {

namespace {

// pushWorkingGroup hands this number both to groupWriteStep and, as the total, to the caller's
// progress callback. The two have to stay equal, or the progress shown would end short of its
// total or run past it.
constexpr int kProgressSteps = 20;

// A failure made without an Answer at hand; failure() is the counterpart that turns an Answer into
// one and adds the head of a stray frame. Failure::stray stays empty here. T appears in the return
// type alone, so each call has to name it.
template <class T>
Result<T> FailedWith(Outcome outcome, const QString& what, std::uint8_t id, int done = 0) {
    Failure f;
    f.outcome = outcome;
    f.what = what;
    f.id = id;
    f.done = done;
    return Result<T>::Fail(f);
}

} // namespace

// The port at `location` becomes the connection's transport: a serial port by its name or
// path, a serial device server by its network location. On failure the reason is kept
// (openError, openHelp, openFailureKind) and noted in the trace.
bool DeviceSession::open(const QString& location) {
    // The old link goes before the new location is tried and is not brought back when the new one
    // cannot be opened: a failed open leaves the caller to open again.
    closeLink();
    location_ = location;
    // Cleared on each attempt, so that a reason kept from an earlier failure does not outlast a
    // later success.
    openHelp_.clear();
    openError_.clear();
    openFailureLine_.clear();
    const bool network = transport::IsGatewayLocation(location);
    Link.DeviceLink = network ? TransportKind::Network : TransportKind::Serial;
    std::unique_ptr<transport::Transport> t =
        transport::MakeTransport(location, {pacing_.serialQuiet, pacing_.networkConnect});
    // A gateway's connection is waited for by the link, the event loop running: nothing may
    // start another one meanwhile.
    connecting_ = true;
    const bool opened = t->open(location);
    connecting_ = false;
    if (!opened) {
        // The reasons are copied out of the transport now, since it is destroyed when this branch
        // returns.
        openHelp_ = t->openHelp(location);
        openError_ = t->errorString();
        openFailureLine_ = t->openFailureLine(location);
        trace_->note(QStringLiteral("cannot open %1: %2").arg(location, openError_));
        return false;
    }
    // attach and transport_ take the plain pointer while `t` still holds it; after the move `t` is
    // null. The object itself stays where it is, so transport_ remains valid for as long as owned_
    // keeps it.
    attach(t.get());
    transport_ = t.get();
    owned_ = std::move(t);
    Link.LinkOpen = true;
    Link.SerialOpen = !network;
    // The end of the last frame was reckoned for the old link; carried over, it could hold back
    // the first request on the new one.
    lineFreeAt_ = 0;
    return true;
}

// With no transport at all this is false, so it does not tell whether a link is open. kickBus,
// post and probeId therefore ask Link.LinkOpen as well.
bool DeviceSession::portLost() const {
    return transport_ && transport_->linkLost();
}

// Reads go to unit_ in either case. With `broadcast` the writes of groups, blocks and names go to
// the broadcast id instead, and their read-back still comes from unit_ alone. writeSystemBlock
// writes to unit_ whatever the flag says.
void DeviceSession::setUnit(std::uint8_t wireId, bool broadcast) {
    unit_ = wireId;
    broadcastWrites_ = broadcast;
}

// ---- reads ----------------------------------------------------------------------------------

// The policy of a client's reads: the window's session takes replies as the window does.
static Policy ClientPolicy(DeviceSession::Role role, int attempts = 2) {
    // `attempts` counts for a client's own session alone. With the default of 2, exchangeTask
    // sends a request whose first reply was lost once more, so such a read can take two reply
    // timeouts before it fails.
    return role == DeviceSession::Role::Window ? Policy::Dispatching() : Policy::Matched(attempts);
}

// The common path of the reads that need one frame: send, await the reply, decode it, and give the
// value or the reason there is none. `what` comes by value because a coroutine copies such
// parameters into its own frame, where they outlast the caller's expression. `decode` is a plain
// function pointer, so it can carry no state.
template <class T>
Task<Result<T>>
DeviceSession::readDecoded(std::uint8_t command, std::uint8_t index, QString what,
                           std::optional<T> (*decode)(std::span<const std::uint8_t>)) {
    // Held for the whole read: the event loop runs during the wait and unit_ may change, yet a
    // failure has to name the id that was asked.
    const std::uint8_t id = unit_;
    // Bytes left over from earlier traffic must not be joined to the front of this reply. kickBus
    // clears them for a client's session but not for the window's.
    RxBytes.clear();
    const Answer a = co_await exchangeTask(protocol::Request::Read(id, command, index),
                                           ClientPolicy(role_), pacing_.replyTimeout);
    if (!a.answered())
        co_return Result<T>::Fail(failure(a, id, what));
    // A reply can match the request by its header and still not decode. It is then reported as
    // Stray, without a frame head and without asking again, as the retries ended inside
    // exchangeTask.
    std::optional<T> value = decode(a.frame);
    if (!value)
        co_return FailedWith<T>(Outcome::Stray, what, id);
    co_return Result<T>::Ok(std::move(*value));
}

namespace {

// Empty when the frame yields no text. A text that is not one of ours is still a value, with
// `ours` false, so the caller has to look at the flag and not just at ok().
std::optional<Identification> DecodeIdent(std::span<const std::uint8_t> frame) {
    const auto text = protocol::DecodeIdentification(frame);
    if (!text)
        return std::nullopt;
    return Identification{*text, protocol::IsOurIdentification(*text)};
}

} // namespace

// Kept apart from identify() so that readStatus can await it as its first step inside its own
// sequence, without queueing a second operation.
Task<Result<Identification>> DeviceSession::identifySequence() {
    co_return co_await readDecoded<Identification>(protocol::CmdVersion, 0,
                                                   QStringLiteral("identification"), &DecodeIdent);
}

void DeviceSession::identify(Done<Identification> done) {
    runClient(identifySequence(), std::move(done));
}

void DeviceSession::readNames(Done<model::PresetNames> done) {
    runClient(readDecoded<model::PresetNames>(protocol::CmdPresetNames, 0,
                                              QStringLiteral("preset names"),
                                              &protocol::DecodeNames),
              std::move(done));
}

void DeviceSession::readSystemData(Done<model::SystemData> done) {
    // This and the sequences below take what they need as parameters of a static function. A
    // coroutine keeps its parameters in its frame, while the captures of a lambda coroutine belong
    // to the lambda object and would be gone once that is destroyed, with the sequence still
    // suspended.
    struct Seq {
        static Task<Result<model::SystemData>> run(DeviceSession* s) {
            Result<model::SystemData> r = co_await s->readDecoded<model::SystemData>(
                protocol::CmdSystemData, 0, QStringLiteral("device-wide data"),
                &protocol::DecodeSystemData);
            // Kept as this unit's for a change of it, with a current group beyond the twenty
            // read as none, as the window reads it.
            if (r.ok()) {
                s->storeUnitData(s->unit_, *r.value);
                r.value = s->unitData(s->unit_);
            }
            co_return r;
        }
    };
    runClient(Seq::run(this), std::move(done));
}

void DeviceSession::readSystemDataOf(std::uint8_t wireId, Done<model::SystemData> done) {
    // readDecoded addresses unit_, so the other id is put there for the length of the read. The
    // old one returns before the result is handed on, after a failed read too. Unlike
    // readSystemData this does not call storeUnitData: the caller gets the reply as decoded.
    struct Seq {
        static Task<Result<model::SystemData>> run(DeviceSession* s, std::uint8_t id) {
            const std::uint8_t before = s->unit_;
            s->unit_ = id;
            Result<model::SystemData> r = co_await s->readDecoded<model::SystemData>(
                protocol::CmdSystemData, 0, QStringLiteral("device-wide data"),
                &protocol::DecodeSystemData);
            s->unit_ = before;
            co_return r;
        }
    };
    runClient(Seq::run(this, wireId), std::move(done));
}

void DeviceSession::readMeter(Done<protocol::MeterReading> done) {
    runClient(readDecoded<protocol::MeterReading>(
                  protocol::CmdMeter, 0, QStringLiteral("meter reading"), &protocol::DecodeMeter),
              std::move(done));
}

void DeviceSession::readStatus(Done<UnitStatus> done) {
    // Four reads in a fixed order, the identification first because it decides whether the others
    // are asked at all. The first failure ends the sequence, and its result carries the failure
    // without the parts already read.
    struct Seq {
        static Task<Result<UnitStatus>> run(DeviceSession* s) {
            UnitStatus status;
            const Result<Identification> ident = co_await s->identifySequence();
            if (!ident.ok())
                co_return Result<UnitStatus>::Fail(ident.failure);
            status.identification = *ident.value;
            // A unit that is not ours is a success with just the identification filled in; names,
            // device-wide data and meter keep their default values. Callers must check
            // identification.ours before they use the rest.
            if (!ident.value->ours)
                co_return Result<UnitStatus>::Ok(std::move(status));
            const Result<model::PresetNames> names = co_await s->readDecoded<model::PresetNames>(
                protocol::CmdPresetNames, 0, QStringLiteral("preset names"),
                &protocol::DecodeNames);
            if (!names.ok())
                co_return Result<UnitStatus>::Fail(names.failure);
            status.names = *names.value;
            const Result<model::SystemData> system = co_await s->readDecoded<model::SystemData>(
                protocol::CmdSystemData, 0, QStringLiteral("device-wide data"),
                &protocol::DecodeSystemData);
            if (!system.ok())
                co_return Result<UnitStatus>::Fail(system.failure);
            // Stored and taken back, as in readSystemData, so that both operations show a current
            // group beyond the twenty in the same way.
            s->storeUnitData(s->unit_, *system.value);
            status.system = *s->unitData(s->unit_);
            const Result<protocol::MeterReading> meter =
                co_await s->readDecoded<protocol::MeterReading>(
                    protocol::CmdMeter, 0, QStringLiteral("meter reading"), &protocol::DecodeMeter);
            if (!meter.ok())
                co_return Result<UnitStatus>::Fail(meter.failure);
            status.meter = *meter.value;
            co_return Result<UnitStatus>::Ok(std::move(status));
        }
    };
    runClient(Seq::run(this), std::move(done));
}

void DeviceSession::watchMeter(std::function<void(const protocol::MeterReading&)> reading,
                               Done<Nothing> done) {
    // Runs until cancel() is called or a reading fails. Being cancelled is the normal end here and
    // gives Ok, not Outcome::Cancelled. The flag is looked at between readings, so a cancel takes
    // effect after the current reading and the pause behind it.
    struct Seq {
        static Task<Result<Nothing>> run(DeviceSession* s,
                                         std::function<void(const protocol::MeterReading&)> seen) {
            // One reading a pump tick, as the window polls them; the tick counts from the
            // request's end on the line.
            while (!s->cancelled_) {
                const Result<protocol::MeterReading> m =
                    co_await s->readDecoded<protocol::MeterReading>(protocol::CmdMeter, 0,
                                                                    QStringLiteral("meter reading"),
                                                                    &protocol::DecodeMeter);
                if (!m.ok())
                    co_return Result<Nothing>::Fail(m.failure);
                // An empty callback is allowed; the readings are then taken and dropped.
                if (seen)
                    seen(*m.value);
                co_await s->pauseAfterFrame(s->pacing_.pump);
            }
            co_return Result<Nothing>::Ok(Nothing{});
        }
    };
    runClient(Seq::run(this, std::move(reading)), std::move(done));
}

void DeviceSession::readWorkingGroup(Done<protocol::GroupReply> done) {
    // Index 0 reads the working group as it is. Any slot number in its place would recall that
    // preset, as recallPreset does.
    runClient(readGroup(unit_, 0, ClientPolicy(role_)), std::move(done));
}

// `group` is a slot number from 1 on and is not checked here; 0 would turn the recall into the
// plain read of readWorkingGroup.
void DeviceSession::recallPreset(int group, Done<protocol::GroupReply> done) {
    // A read of the group with the slot's number recalls it; the reply is the group.
    presetsTouched(unit_, true);
    runClient(readGroup(unit_, static_cast<std::uint8_t>(group), ClientPolicy(role_)),
              std::move(done));
}

// ---- writes ---------------------------------------------------------------------------------

void DeviceSession::pushWorkingGroup(const model::GroupImage& group, Progress progress,
                                     Done<model::GroupImage> done) {
    // Writes the group, waits while groupWriteStep reports its steps, then reads the working group
    // back. The image given to `done` is what the unit holds, not compared with what was written:
    // that is left to the caller.
    struct Seq {
        static Task<Result<model::GroupImage>> run(DeviceSession* s, model::GroupImage group,
                                                   Progress progress) {
            // A broadcast write reaches more units than the one read back below, so a good result
            // speaks for unit_ alone.
            const std::uint8_t write = s->broadcastWrites_ ? protocol::kBroadcastId : s->unit_;
            int waited = 0;
            const Outcome written =
                co_await s->groupWriteStep(write, group, kProgressSteps, [&](int k) {
                    // Noted before the cancel check, so that Failure::done tells where the wait
                    // stopped. With a cancel seen at step 7, `waited` is 7, progress is not called
                    // for it, and returning false ends the step with done = 7.
                    waited = k;
                    if (s->cancelled_)
                        return false;
                    if (progress)
                        progress(k, kProgressSteps);
                    return true;
                });
            // A lost link is reported as "writing" with nothing done. Any other end counts as
            // "waiting" and carries the step reached.
            if (written == Outcome::PortLost)
                co_return FailedWith<model::GroupImage>(Outcome::PortLost,
                                                        QStringLiteral("writing"), write);
            if (written != Outcome::Answered)
                co_return FailedWith<model::GroupImage>(written, QStringLiteral("waiting"), write,
                                                        waited);
            const Result<protocol::GroupReply> now =
                co_await s->readGroup(s->unit_, 0, ClientPolicy(s->role_));
            if (!now.ok())
                co_return Result<model::GroupImage>::Fail(now.failure);
            co_return Result<model::GroupImage>::Ok(now.value->image);
        }
    };
    runClient(Seq::run(this, group, std::move(progress)), std::move(done));
}

void DeviceSession::writeBlocks(const model::GroupImage& before, const model::GroupImage& after,
                                Done<BlocksWritten> done) {
    struct Seq {
        static Task<Result<BlocksWritten>> run(DeviceSession* s, model::GroupImage before,
                                               model::GroupImage after) {
            BlocksWritten w;
            w.changed = model::ChangedBlocks(before, after);
            const std::uint8_t write = s->broadcastWrites_ ? protocol::kBroadcastId : s->unit_;
            // Only the blocks that changed go out, lowest first, one per tick of the pump.
            for (std::size_t i = 0; i < w.changed.size(); ++i) {
                // The first block goes at once; each later one waits a pump tick counted from the
                // end of the frame before it on the line.
                if (i > 0)
                    co_await s->pauseAfterFrame(s->pacing_.pump);
                // Checked after the pause, as either may have happened during it. `i` is the
                // number of blocks already sent: with blocks 3, 7 and 9 changed and a cancel
                // before the third, done is 2. A cancel is named ahead of a lost link when both
                // hold.
                if (s->cancelled_ || s->portLost())
                    co_return FailedWith<BlocksWritten>(
                        s->cancelled_ ? Outcome::Cancelled : Outcome::PortLost,
                        QStringLiteral("writing"), write, static_cast<int>(i));
                // A write is resolved as soon as it has been sent, so the empty Expect and the
                // timeout of 0 play no part. The outcome is not looked at; a lost link is noticed
                // by the portLost checks.
                co_await s->ask(*protocol::RequestForUnit(write, w.changed[i], after, {}), {}, 0);
            }
            // Catches a link lost at the last block, after which the check inside the loop does
            // not run again.
            if (s->portLost())
                co_return FailedWith<BlocksWritten>(Outcome::PortLost, QStringLiteral("writing"),
                                                    write, static_cast<int>(w.changed.size()));
            // The device acknowledges no write: what it holds now is read back.
            w.now = after;
            // With nothing changed no frame is sent and none is read: `now` is then simply
            // `after`, and `untaken` stays empty.
            if (!w.changed.empty()) {
                co_await s->pauseAfterFrame(s->pacing_.pump);
                const Result<protocol::GroupReply> now =
                    co_await s->readGroup(s->unit_, 0, ClientPolicy(s->role_));
                if (!now.ok()) {
                    Failure f = now.failure;
                    // The read-back failed, but the blocks had all been sent by then, and `done`
                    // has to say so.
                    f.done = static_cast<int>(w.changed.size());
                    co_return Result<BlocksWritten>::Fail(f);
                }
                w.now = now.value->image;
                // Just the written blocks are compared, and the first mismatch ends the search, so
                // `untaken` names one block even if several differ. A difference in a block that
                // was not written shows in `now` alone.
                for (int b : w.changed) {
                    const auto x = w.now.block(b);
                    const auto y = after.block(b);
                    // This form of std::equal reads as many bytes from `y` as `x` has, so it
                    // relies on a block number having the same length in both images.
                    if (!std::equal(x.begin(), x.end(), y.begin())) {
                        w.untaken = b;
                        break;
                    }
                }
            }
            co_return Result<BlocksWritten>::Ok(std::move(w));
        }
    };
    runClient(Seq::run(this, before, after), std::move(done));
}

void DeviceSession::savePreset(int group, std::span<const std::uint8_t, model::kNameSize> name,
                               Done<model::PresetNames> done) {
    // Succeeds once the names could be read back. Whether the new name is among them is not
    // checked here; the caller has the list to compare.
    struct Seq {
        static Task<Result<model::PresetNames>>
        run(DeviceSession* s, int group, std::array<std::uint8_t, model::kNameSize> name) {
            const std::uint8_t write = s->broadcastWrites_ ? protocol::kBroadcastId : s->unit_;
            // The name write is the whole of a save: the device stores its working group with
            // it; what it holds then is read back.
            s->presetsTouched(write, false);
            if (!co_await s->nameWriteStep(write, group, name))
                co_return FailedWith<model::PresetNames>(Outcome::PortLost,
                                                         QStringLiteral("writing"), write);
            co_return co_await s->readDecoded<model::PresetNames>(protocol::CmdPresetNames, 0,
                                                                  QStringLiteral("preset names"),
                                                                  &protocol::DecodeNames);
        }
    };
    // The span refers to the caller's bytes, and the sequence may still be queued or waiting after
    // savePreset has returned. The copy travels in the coroutine's frame.
    std::array<std::uint8_t, model::kNameSize> copy{};
    std::copy(name.begin(), name.end(), copy.begin());
    runClient(Seq::run(this, group, copy), std::move(done));
}

void DeviceSession::readStoredGroups(Progress progress, Done<StoredGroups> done) {
    struct Seq {
        static Task<Result<StoredGroups>> run(DeviceSession* s, Progress progress) {
            StoredGroupSteps steps;
            steps.arrived = [progress](int k, const protocol::GroupReply&) {
                if (progress)
                    progress(k, model::kGroupCount);
            };
            co_return co_await s->storedGroupsSequence(s->unit_, false, std::move(steps));
        }
    };
    runClient(Seq::run(this, std::move(progress)), std::move(done));
}

void DeviceSession::writeStoredGroups(const std::vector<model::GroupImage>& groups,
                                      Progress writing, Progress checking,
                                      Done<GroupsRestored> done) {
    struct Seq {
        static Task<Result<GroupsRestored>> run(DeviceSession* s,
                                                std::vector<model::GroupImage> groups,
                                                Progress writing, Progress checking) {
            const int all = model::kGroupCount;
            const std::uint8_t write = s->broadcastWrites_ ? protocol::kBroadcastId : s->unit_;
            int written = 0;
            // The callback for group k means that k - 1 groups are done, and the first call, with
            // none done, is not reported. For twenty groups the calls for 2 to 20 report 1 to 19,
            // and the line after the loop of writes reports 20.
            const int out = co_await s->storedGroupWrites(write, false, groups, [&](int k) {
                written = k - 1;
                if (writing && k > 1)
                    writing(k - 1, all);
            });
            if (out == static_cast<int>(groups.size()) && writing)
                writing(out, all);
            // The count returned replaces the one kept by the callback, which lags one behind
            // after the last group.
            written = out;
            if (s->portLost())
                co_return FailedWith<GroupsRestored>(Outcome::PortLost, QStringLiteral("writing"),
                                                     write, written);
            // Success needs all kGroupCount groups written, so `groups` has to hold that many. The
            // lost link was ruled out just above, which leaves a cancel as the reason given for a
            // short count.
            if (s->cancelled_ || written < all)
                co_return FailedWith<GroupsRestored>(Outcome::Cancelled, QStringLiteral("writing"),
                                                     write, written);
            // The last group gets its time too, then the names are read, as the window does.
            co_await s->pause(s->pacing_.namesReadDelay);
            if (s->cancelled_)
                co_return FailedWith<GroupsRestored>(Outcome::Cancelled, QStringLiteral("writing"),
                                                     write, all);
            GroupsRestored r;
            const Result<model::PresetNames> names = co_await s->readDecoded<model::PresetNames>(
                protocol::CmdPresetNames, 0, QStringLiteral("preset names"),
                &protocol::DecodeNames);
            if (!names.ok()) {
                // By now the groups are all written; a lost names reply must not make the caller
                // believe that the writing stopped early.
                Failure f = names.failure;
                f.done = all;
                co_return Result<GroupsRestored>::Fail(f);
            }
            r.names = *names.value;

            // The device acknowledges no write: every group is read back and compared.
            StoredGroupSteps steps;
            // Group k is compared with groups[k - 1], as k counts from 1. The references captured
            // point into this coroutine's frame, which stays alive through the co_await below.
            steps.arrived = [&](int k, const protocol::GroupReply& got) {
                r.checked = k;
                if (got.image != groups[static_cast<std::size_t>(k - 1)])
                    r.differing.push_back(k);
                if (checking)
                    checking(k, all);
            };
            const Result<StoredGroups> back =
                co_await s->storedGroupsSequence(s->unit_, false, std::move(steps));
            // A cancel during the check fails the operation, with the number of groups checked.
            // Any other failure still gives Ok, as the groups were written, and is kept in
            // checkStopped. If the last group to arrive was 7, `checked` is 7 and `differing`
            // covers 1 to 7. Callers need checkStopped and `differing` as well as ok() to know
            // that the groups match.
            if (!back.ok()) {
                if (back.failure.outcome == Outcome::Cancelled) {
                    Failure f = back.failure;
                    f.what = QStringLiteral("checking");
                    f.done = r.checked;
                    co_return Result<GroupsRestored>::Fail(f);
                }
                r.checkStopped = back.failure;
            }
            co_return Result<GroupsRestored>::Ok(std::move(r));
        }
    };
    runClient(Seq::run(this, groups, std::move(writing), std::move(checking)), std::move(done));
}

void DeviceSession::writeSystemBlock(const std::map<int, std::uint8_t>& changes,
                                     std::uint8_t answersAs, Done<model::SystemData> done) {
    struct Seq {
        static Task<Result<model::SystemData>>
        run(DeviceSession* s, std::map<int, std::uint8_t> changes, std::uint8_t answersAs) {
            const std::uint8_t id = s->unit_;
            // A false here ends the operation as Refused, before any pause or read-back.
            if (!s->writeDeviceWide(id, changes))
                co_return FailedWith<model::SystemData>(Outcome::Refused,
                                                        QStringLiteral("device-wide data"), id);
            if (s->portLost())
                co_return FailedWith<model::SystemData>(Outcome::PortLost,
                                                        QStringLiteral("writing"), id);
            co_await s->pauseAfterFrame(s->pacing_.pump);
            // A change of the unit's id makes it answer at the new one. With unit 3 changed to 5,
            // the write goes to 3 and the read to 5. unit_ keeps the new id afterwards, even if
            // this read fails, so later operations go there too.
            s->unit_ = answersAs;
            Result<model::SystemData> now = co_await s->readDecoded<model::SystemData>(
                protocol::CmdSystemData, 0,
                answersAs == id ? QStringLiteral("device-wide data")
                                : QStringLiteral("device-wide data at the new id"),
                &protocol::DecodeSystemData);
            co_return now;
        }
    };
    runClient(Seq::run(this, changes, answersAs), std::move(done));
}

void DeviceSession::probeId(std::uint8_t id, int probes, int ms, Done<protocol::ProbeHeard> done) {
    // The first probe that hears the id ends the search with Id. Otherwise all probes are sent,
    // and a single garbled one decides the result: garbled, nothing, nothing gives Garbled, so a
    // caller does not mistake a disturbed id for a free one.
    struct Seq {
        static Task<Result<protocol::ProbeHeard>> run(DeviceSession* s, std::uint8_t id, int probes,
                                                      int ms) {
            // Two devices on one id would answer at once: an id that answers is taken. A lost
            // or spoilt reply must not pass for a free id, so it is asked more than once, and
            // any whole frame with the id counts, whatever its command or checksum.
            bool garbled = false;
            for (int k = 0; k < probes; ++k) {
                // Asked before each probe, since silence on a dead link would look like a free id.
                // `k` probes were completed by then.
                if (!s->Link.LinkOpen || s->portLost())
                    co_return FailedWith<protocol::ProbeHeard>(Outcome::PortLost,
                                                               QStringLiteral("probe"), id, k);
                // Sent as it is, awaited by nobody: everything heard within the probe's time
                // is judged here.
                s->RxBytes.clear();
                // Going around ask() leaves no request outstanding, so takeByAwaited claims none
                // of the frames and there is no early end. The whole time `ms` is waited even if a
                // reply comes at once; three probes of 100 ms take at least 300 ms when the id
                // stays silent.
                s->send(protocol::Request::Read(id, protocol::CmdMeter));
                co_await s->pauseAfterFrame(ms);
                // Takes the bytes and leaves the buffer empty, so that this probe's answer is not
                // counted for the next.
                const std::vector<std::uint8_t> heard = std::exchange(s->RxBytes, {});
                switch (protocol::JudgeProbe(heard, id)) {
                case protocol::ProbeHeard::Id:
                    co_return Result<protocol::ProbeHeard>::Ok(protocol::ProbeHeard::Id);
                case protocol::ProbeHeard::Garbled:
                    // Remembered without stopping: a later probe may still hear the id clearly,
                    // and that is the better answer.
                    garbled = true;
                    break;
                case protocol::ProbeHeard::Nothing:
                // Whole frames from other ids say nothing about this one and count as silence.
                case protocol::ProbeHeard::OtherFrames:
                    break;
                }
            }
            // The link may have gone during the last pause, after the final check in the loop.
            // Without this the silence would be returned as Nothing, the answer for a free id.
            if (s->portLost())
                co_return FailedWith<protocol::ProbeHeard>(Outcome::PortLost,
                                                           QStringLiteral("probe"), id, probes);
            co_return Result<protocol::ProbeHeard>::Ok(garbled ? protocol::ProbeHeard::Garbled
                                                               : protocol::ProbeHeard::Nothing);
        }
    };
    runClient(Seq::run(this, id, probes, ms), std::move(done));
}

void DeviceSession::sweep(int ids, std::function<void(int)> probed, Done<std::vector<int>> done) {
    // The search itself is sweepSequence; here it is run as a client's operation, with its last
    // argument left empty.
    runClient(sweepSequence(ids, std::move(probed), {}), std::move(done));
}

} // namespace session
