// Settings copied from one unit (or a file) to many, each target proven by reading it back.
// The bus carries one frame at a time, so a copy to many units is as fast as its frames are
// packed: while one unit applies its working group (9.7 s) the others are read and written,
// and the block writes of a copy of sections go one a pump tick across the whole bus.
#include "session/device_session.h"

#include "session/waiting.h"

#include "protocol/addressing.h"
#include "protocol/block_request.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <limits>
#include <set>

namespace session {

const char* CopyResultName(CopyResult r) {
    switch (r) {
    case CopyResult::Verified:
        return "verified";
    case CopyResult::Differs:
        return "differs";
    case CopyResult::Offline:
        return "offline";
    case CopyResult::NotVerified:
        return "not verified";
    case CopyResult::NotStarted:
        return "not started";
    case CopyResult::HalfWritten:
        return "half-written";
    }
    return "not verified";
}

const char* CopyStepName(CopyStep s) {
    switch (s) {
    case CopyStep::Waiting:
        return "waiting";
    case CopyStep::Reading:
        return "reading";
    case CopyStep::Writing:
        return "writing";
    case CopyStep::Applying:
        return "applying";
    case CopyStep::Checking:
        return "checking";
    case CopyStep::Done:
        return "done";
    }
    return "";
}

bool CopyReport::allVerified() const {
    return ended == Outcome::Answered &&
           std::all_of(targets.begin(), targets.end(),
                       [](const CopyTarget& t) { return t.result == CopyResult::Verified; });
}

namespace {

// Where a target is in its copy. Every phase but the last has frames still to go.
enum class Phase {
    Read,        // its working group, read before anything is written
    StoredWrite, // the stored groups, one a stored group's time apart
    GroupWrite,  // the working group whole, or the blocks that differ
    Check,       // the working group read back after its time
    StoredCheck, // the stored groups read back, one a stored group read's time apart
    Finished,
};

constexpr qint64 kLongAgo = std::numeric_limits<qint64>::min() / 2;

// "answered as unit 4", "a spoilt reply", "no reply": why a read of `id` was not taken.
QString WhyNot(const Failure& f, std::uint8_t id) {
    if (f.outcome == Outcome::Stray && f.stray && f.stray->deviceId != id)
        return QStringLiteral("answered as unit %1").arg(int(f.stray->deviceId) + 1);
    if (f.outcome == Outcome::Stray)
        return QStringLiteral("a spoilt reply to its %1").arg(f.what);
    return QStringLiteral("no reply to its %1").arg(f.what);
}

} // namespace

struct DeviceSession::CopyRun {
    struct Target {
        CopyTarget report;
        model::GroupImage wanted;
        Phase phase = Phase::Read;
        int round = 0;                // 1 once what differed is written a second time
        std::deque<int> blocks;       // blocks of this round still to write
        bool groupDue = false;        // the one-group write of this round is still to go
        std::deque<int> stored;       // stored groups of this round still to write
        std::deque<int> storedChecks; // stored groups still to read back
        std::vector<int> storedDiffer;
        int storedRound = 0;
        qint64 readyAt = 0;    // its next frame not before this, on the session's clock
        bool wholeOut = false; // every write of its round went out
    };

    CopyJob job;
    CopySteps steps;
    std::vector<Target> targets;
    std::vector<model::GroupImage> stored; // group k at k - 1
    qint64 busAt = 0;                      // the next frame on the bus not before this
    std::size_t turn = 0;                  // whose write goes next, round-robin

    void tell(const Target& t) const {
        if (steps)
            steps(t.report);
    }
};

void DeviceSession::copyToUnits(const CopyJob& job, CopySteps step, Done<CopyReport> done) {
    runClient(copySequence(job, std::move(step)), std::move(done));
}

Task<Result<CopyReport>> DeviceSession::copySequence(CopyJob job, CopySteps steps) {
    const auto refused = [](const QString& what) {
        Failure f;
        f.outcome = Outcome::Refused;
        f.what = what;
        return Result<CopyReport>::Fail(f);
    };
    {
        std::set<std::uint8_t> seen;
        for (std::uint8_t id : job.targets) {
            if (!seen.insert(id).second)
                co_return refused(QStringLiteral("unit %1 is listed twice").arg(int(id) + 1));
            if (job.sourceUnit && id == *job.sourceUnit)
                co_return refused(
                    QStringLiteral("unit %1 is the source and a target").arg(int(id) + 1));
            if (id >= protocol::kBroadcastId)
                co_return refused(QStringLiteral("a unit beyond the bus's ids"));
        }
        if (job.targets.empty())
            co_return refused(QStringLiteral("no units to copy to"));
        for (int k : job.stored)
            if (k < 1 || k > model::kGroupCount)
                co_return refused(QStringLiteral("stored group %1").arg(k));
        if (!job.sourceUnit && !job.stored.empty() &&
            job.storedSource.size() < static_cast<std::size_t>(model::kGroupCount))
            co_return refused(QStringLiteral("the stored groups to copy"));
    }

    const LinkGenerations::Generation g = generation();
    const BusHold hold(*this);
    // The window's pump and watchdog rest while the copy holds the bus: edits stay queued
    // behind it, and a unit applying its group for 9.7 s is no lost link.
    const bool window = role_ == Role::Window;
    if (window) {
        tmr_pulseframe->stop();
        tmr_disconnect->stop();
    }
    // The pump and the watchdog run again once the copy is over, on the same link only.
    const auto over = [this, g, window](Result<CopyReport> r) {
        if (window)
            ResumeLink(g);
        return r;
    };

    CopyRun run;
    run.job = std::move(job);
    run.steps = std::move(steps);
    const CopyJob& j = run.job;
    CopyReport report;
    report.dryRun = j.dryRun;

    // The source first: nothing goes to a target until it is known.
    model::GroupImage source = j.source;
    run.stored = j.storedSource;
    run.stored.resize(model::kGroupCount);
    if (j.sourceUnit) {
        const Answer a =
            co_await exchangeTask(protocol::Request::Read(*j.sourceUnit, protocol::CmdGroup, 0),
                                  Policy::Matched(2), pacing_.replyTimeout);
        if (!a.answered())
            co_return over(Result<CopyReport>::Fail(
                failure(a, *j.sourceUnit, QStringLiteral("working group of the source"))));
        source = protocol::DecodeGroup(a.frame)->image;
        qint64 lastEnd = kLongAgo;
        for (int k : j.stored) {
            const qint64 wait = lastEnd + pacing_.storedGroupRead - clock_->elapsed();
            if (wait > 0)
                co_await pause(static_cast<int>(wait));
            if (cancelled_ || !stillCurrent(g))
                co_return over(Result<CopyReport>::Fail(
                    failure(Answer{cancelled_ ? Outcome::Cancelled : Outcome::Ended, {}, 0},
                            *j.sourceUnit, QStringLiteral("stored groups of the source"))));
            const Answer b = co_await exchangeTask(
                protocol::Request::Read(*j.sourceUnit, protocol::CmdStoredGroup,
                                        static_cast<std::uint8_t>(k)),
                Policy::Matched(2), pacing_.replyTimeout);
            lastEnd = b.sentEnd;
            if (!b.answered())
                co_return over(Result<CopyReport>::Fail(failure(
                    b, *j.sourceUnit, QStringLiteral("stored group %1 of the source").arg(k))));
            run.stored[static_cast<std::size_t>(k - 1)] = protocol::DecodeGroup(b.frame)->image;
        }
    }

    run.targets.resize(j.targets.size());
    for (std::size_t i = 0; i < j.targets.size(); ++i) {
        run.targets[i].report.wireId = j.targets[i];
        run.targets[i].report.wholeGroup = j.scope.whole;
    }

    // Every target read before anything is written: the dry run is this much, and a copy
    // knows then which targets are there at all.
    Outcome ended = Outcome::Answered;
    for (std::size_t i = 0; i < run.targets.size() && ended == Outcome::Answered; ++i) {
        if (cancelled_) {
            ended = Outcome::Cancelled;
            break;
        }
        CopyRun::Target& t = run.targets[i];
        const std::uint8_t id = t.report.wireId;
        t.report.step = CopyStep::Reading;
        run.tell(t);
        // Whoever heard of the step may have cancelled (a Cancel pressed while the copy
        // waited for its turn is said again at its first step).
        if (cancelled_) {
            ended = Outcome::Cancelled;
            break;
        }
        const Answer a = co_await copyRead(protocol::Request::Read(id, protocol::CmdGroup, 0));
        if (!stillCurrent(g) || a.outcome == Outcome::Ended) {
            ended = Outcome::Ended;
            break;
        }
        if (a.outcome == Outcome::PortLost || portLost()) {
            ended = Outcome::PortLost;
            break;
        }
        if (!a.answered()) {
            const Failure f = failure(a, id, QStringLiteral("working group"));
            t.report.result =
                a.outcome == Outcome::Lost ? CopyResult::Offline : CopyResult::NotVerified;
            t.report.why = WhyNot(f, id);
            t.report.step = CopyStep::Done;
            t.phase = Phase::Finished;
            run.tell(t);
            continue;
        }
        const model::GroupImage holds = protocol::DecodeGroup(a.frame)->image;
        t.wanted = model::Blend(source, holds, j.scope);
        t.report.differences = model::Differences(holds, t.wanted, j.scope);
        t.report.bridgeLeftAlone = model::BridgeLeftAlone(source, holds, j.scope);
        const bool same = model::Holds(holds, t.wanted);
        t.report.wholeGroup = j.scope.whole && !same;
        if (!j.scope.whole)
            t.report.blocks = model::DifferingBlocks(holds, t.wanted);
        t.groupDue = t.report.wholeGroup;
        t.blocks.assign(t.report.blocks.begin(), t.report.blocks.end());
        t.stored.assign(j.stored.begin(), j.stored.end());
        const bool nothing = same && j.stored.empty();
        if (j.dryRun || nothing) {
            t.report.result = nothing ? CopyResult::Verified : CopyResult::Differs;
            t.report.step = CopyStep::Done;
            t.phase = Phase::Finished;
        } else {
            t.report.step = CopyStep::Waiting;
            t.phase = t.stored.empty() ? Phase::GroupWrite : Phase::StoredWrite;
        }
        run.tell(t);
    }

    // Then the writes and the read-backs, one frame at a time: of the targets whose next
    // frame may go, a read-back first (it ends a target's wait), else the next target's
    // write in turn.
    while (ended == Outcome::Answered) {
        if (cancelled_) {
            ended = Outcome::Cancelled;
            break;
        }
        if (!stillCurrent(g)) {
            ended = Outcome::Ended;
            break;
        }
        if (!Link.LinkOpen || portLost()) {
            ended = Outcome::PortLost;
            break;
        }
        const std::size_t n = run.targets.size();
        std::optional<std::size_t> pick;
        qint64 soonest = std::numeric_limits<qint64>::max();
        const qint64 now = std::max(clock_->elapsed(), run.busAt);
        const auto reading = [](Phase p) { return p == Phase::Check || p == Phase::StoredCheck; };
        for (int pass = 0; pass < 2 && !pick; ++pass) {
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = (run.turn + k) % n;
                const CopyRun::Target& t = run.targets[i];
                if (t.phase == Phase::Finished)
                    continue;
                if (pass == 0)
                    soonest = std::min(soonest, t.readyAt);
                if (t.readyAt <= now && reading(t.phase) == (pass == 0)) {
                    pick = i;
                    break;
                }
            }
            // One at a time: nothing of the next target until the one before is done.
            if (run.job.oneAtATime)
                break;
        }
        if (run.job.oneAtATime) {
            pick.reset();
            for (std::size_t i = 0; i < n; ++i)
                if (run.targets[i].phase != Phase::Finished) {
                    soonest = run.targets[i].readyAt;
                    if (soonest <= now)
                        pick = i;
                    break;
                }
        }
        if (soonest == std::numeric_limits<qint64>::max())
            break; // every target is done
        if (!pick) {
            co_await pause(static_cast<int>(std::max<qint64>(1, soonest - clock_->elapsed())));
            continue;
        }
        const qint64 busWait = run.busAt - clock_->elapsed();
        if (busWait > 0) {
            co_await pause(static_cast<int>(busWait));
            continue; // cancel and the link looked at again
        }
        if (!reading(run.targets[*pick].phase))
            run.turn = (*pick + 1) % n;
        if (!co_await copyStep(run, *pick)) {
            ended = !stillCurrent(g) ? Outcome::Ended : Outcome::PortLost;
            break;
        }
    }

    // Cut short: each target as far as it got.
    for (CopyRun::Target& t : run.targets) {
        if (t.phase != Phase::Finished) {
            if (t.report.writes == 0) {
                t.report.result = CopyResult::NotStarted;
            } else if (t.phase == Phase::Check || t.phase == Phase::StoredCheck) {
                t.report.result = CopyResult::NotVerified;
                t.report.why = QStringLiteral("the copy ended before it was read back");
            } else {
                t.report.result = CopyResult::HalfWritten;
            }
            t.report.step = CopyStep::Done;
            t.phase = Phase::Finished;
            run.tell(t);
        }
        report.targets.push_back(t.report);
    }
    report.ended = ended;
    co_return over(Result<CopyReport>::Ok(std::move(report)));
}

// A read of a target, asked once more when lost or spoilt. A reply that came spoilt or cut
// short both times is no silence: the unit is there, and what it holds is not known.
Task<DeviceSession::Answer> DeviceSession::copyRead(protocol::Request request) {
    const int spoilt = spoiltFrames_;
    Answer a = co_await exchangeTask(std::move(request), Policy::Matched(2), pacing_.replyTimeout);
    if (a.outcome == Outcome::Lost && (spoiltFrames_ != spoilt || !RxBytes.empty()))
        a.outcome = Outcome::Stray;
    co_return a;
}

// One frame of one target's copy, and what it leads to. False when the link went away.
Task<bool> DeviceSession::copyStep(CopyRun& run, std::size_t index) {
    CopyRun::Target& t = run.targets[index];
    const std::uint8_t id = t.report.wireId;
    const CopyJob& j = run.job;
    const LinkGenerations::Generation g = generation();
    const auto lost = [&] { return !stillCurrent(g) || !Link.LinkOpen || portLost(); };
    const auto finish = [&](CopyResult r) {
        t.report.result = r;
        t.report.step = CopyStep::Done;
        t.phase = Phase::Finished;
        run.tell(t);
    };
    const auto afterGroup = [&] {
        if (!t.storedChecks.empty()) {
            t.phase = Phase::StoredCheck;
            return;
        }
        finish(t.report.differences.empty() && t.report.storedDiffering.empty() &&
                       t.report.why.isEmpty()
                   ? CopyResult::Verified
                   : CopyResult::Differs);
    };

    switch (t.phase) {
    case Phase::StoredWrite: {
        const int k = t.stored.front();
        t.stored.pop_front();
        t.report.step = CopyStep::Writing;
        const Answer a =
            co_await ask(protocol::Request::GroupWrite(
                             id, protocol::CmdStoredGroup, static_cast<std::uint8_t>(k),
                             run.stored[static_cast<std::size_t>(k - 1)].bytes),
                         {}, 0);
        if (lost())
            co_return false;
        ++t.report.writes;
        // The unit gets a stored group's time for each, and for the last before the next.
        t.readyAt = a.sentEnd + pacing_.storedGroupWrite;
        if (t.stored.empty()) {
            if (t.storedRound == 0) {
                t.storedChecks.assign(j.stored.begin(), j.stored.end());
                t.phase = Phase::GroupWrite;
            } else {
                t.phase = Phase::StoredCheck;
            }
        }
        run.tell(t);
        co_return true;
    }
    case Phase::GroupWrite: {
        if (t.groupDue) {
            t.groupDue = false;
            t.report.step = CopyStep::Writing;
            run.tell(t);
            const Answer a = co_await ask(
                protocol::Request::GroupWrite(id, protocol::CmdGroup, 0, t.wanted.bytes), {}, 0);
            if (lost())
                co_return false;
            ++t.report.writes;
            t.readyAt = a.sentEnd + pacing_.groupWriteWait;
            t.phase = Phase::Check;
            t.report.step = CopyStep::Applying;
            run.tell(t);
            co_return true;
        }
        if (t.blocks.empty()) {
            // Nothing of the working group to write: it held the source's already.
            t.report.differences.clear();
            afterGroup();
            co_return true;
        }
        const int b = t.blocks.front();
        t.blocks.pop_front();
        if (t.report.step != CopyStep::Writing) {
            t.report.step = CopyStep::Writing;
            run.tell(t);
        }
        const protocol::Request write = *protocol::RequestForUnit(id, b, t.wanted, {});
        const Answer a = co_await ask(write, {}, 0);
        if (lost())
            co_return false;
        ++t.report.writes;
        // One block a pump tick across the bus, as the pump sends them: from the start of one
        // on the line to the start of the next.
        const qint64 began = a.sentEnd - lineMs(protocol::Encode(write).size());
        run.busAt = began + pacing_.pump;
        if (t.blocks.empty()) {
            t.readyAt = run.busAt;
            t.phase = Phase::Check;
            t.report.step = CopyStep::Applying;
        }
        run.tell(t);
        co_return true;
    }
    case Phase::Check: {
        t.report.step = CopyStep::Checking;
        run.tell(t);
        const Answer a = co_await copyRead(protocol::Request::Read(id, protocol::CmdGroup, 0));
        if (lost() || a.outcome == Outcome::PortLost || a.outcome == Outcome::Ended)
            co_return false;
        if (!a.answered()) {
            t.report.why = WhyNot(failure(a, id, QStringLiteral("read-back")), id);
            finish(CopyResult::NotVerified);
            co_return true;
        }
        const model::GroupImage now = protocol::DecodeGroup(a.frame)->image;
        if (model::Holds(now, t.wanted)) {
            t.report.differences.clear();
            afterGroup();
            run.tell(t);
            co_return true;
        }
        if (t.round == 0) {
            // What the unit did not take is written once more, block by block.
            t.round = 1;
            t.report.rewritten = true;
            const std::vector<int> again = model::DifferingBlocks(now, t.wanted);
            t.blocks.assign(again.begin(), again.end());
            t.phase = Phase::GroupWrite;
            t.readyAt = 0;
            t.report.step = CopyStep::Writing;
            run.tell(t);
            co_return true;
        }
        t.report.differences = model::Differences(now, t.wanted, j.scope);
        if (t.report.differences.empty())
            t.report.why = QStringLiteral("bytes that no field names differ");
        afterGroup();
        if (t.phase != Phase::Finished)
            run.tell(t);
        co_return true;
    }
    case Phase::StoredCheck: {
        const int k = t.storedChecks.front();
        t.report.step = CopyStep::Checking;
        run.tell(t);
        const Answer a = co_await copyRead(
            protocol::Request::Read(id, protocol::CmdStoredGroup, static_cast<std::uint8_t>(k)));
        if (lost() || a.outcome == Outcome::PortLost || a.outcome == Outcome::Ended)
            co_return false;
        if (!a.answered()) {
            t.report.why = WhyNot(failure(a, id, QStringLiteral("stored group %1").arg(k)), id);
            finish(CopyResult::NotVerified);
            co_return true;
        }
        t.storedChecks.pop_front();
        t.readyAt = a.sentEnd + pacing_.storedGroupRead;
        if (protocol::DecodeGroup(a.frame)->image != run.stored[static_cast<std::size_t>(k - 1)])
            t.storedDiffer.push_back(k);
        if (!t.storedChecks.empty())
            co_return true;
        if (!t.storedDiffer.empty() && t.storedRound == 0) {
            t.storedRound = 1;
            t.stored.assign(t.storedDiffer.begin(), t.storedDiffer.end());
            t.storedChecks.assign(t.storedDiffer.begin(), t.storedDiffer.end());
            t.storedDiffer.clear();
            t.report.rewritten = true;
            t.phase = Phase::StoredWrite;
            t.readyAt = 0;
            co_return true;
        }
        t.report.storedDiffering = t.storedDiffer;
        finish(t.report.differences.empty() && t.report.storedDiffering.empty() &&
                       t.report.why.isEmpty()
                   ? CopyResult::Verified
                   : CopyResult::Differs);
        co_return true;
    }
    case Phase::Read:
    case Phase::Finished:
        break;
    }
    co_return true;
}

} // namespace session
