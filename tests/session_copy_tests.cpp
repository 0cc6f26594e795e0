// Settings copied to many units through the session: the whole group by the one-group write
// with every target's wait spent on the others, sections by their blocks with the target's
// own bytes around them, every target read back and what it did not take written once more;
// a dry run that writes nothing; the faults of a bus (writes not taken, a unit gone, another
// unit answering) never called verified; Cancel and Disconnect with the report so far.
#include "emulated_transport.h"

#include "protocol/frame.h"
#include "protocol/reply_frame.h"
#include "session/device_session.h"
#include "session_access.h"
#include "session_waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using sessiontest::EmulatedTransport;
using sessiontest::Fast;
using sessiontest::WaitFor;

namespace {

using model::ChannelField;
using model::Param;
using model::Place;
using session::CopyResult;
using Role = session::DeviceSession::Role;

device::BusOptions Bus(std::vector<int> ids) {
    return sessiontest::UnpacedBus(std::move(ids));
}

const ChannelField kHighEq3Gain{&Param(Place::Band, "gain"), model::High, 2};
const ChannelField kMidGain{&Param(Place::Strip, "gain"), model::Mid, -1};
const ChannelField kBridge{&Param(Place::Strip, "bridge"), model::Main, -1};

struct Frame {
    qint64 ms;
    int wireId;
    int command;
    bool read;
};

// A session on a bus of the test's, every frame it sends noted.
struct Copying {
    session::DeviceSession s;
    EmulatedTransport* line = nullptr;
    QElapsedTimer clock;
    std::vector<Frame> sent;
    std::vector<session::CopyTarget> steps;
    std::optional<session::Result<session::CopyReport>> result;
    bool payloadNext_ = false;

    explicit Copying(device::BusOptions bus, Role role = Role::Client,
                     session::Pacing pacing = Fast())
        : s(pacing, role) {
        clock.start();
        auto t = std::make_unique<EmulatedTransport>(bus);
        line = t.get();
        s.openWith(std::move(t));
        s.setFrameSentHook([this](std::span<const std::uint8_t> f) {
            // A group write goes in two pieces: its head, then its payload.
            if (std::exchange(payloadNext_, f.size() == protocol::kHeadSize))
                return;
            if (f.size() > protocol::kOffCommand)
                sent.push_back({clock.elapsed(), f[protocol::kOffDeviceId],
                                f[protocol::kOffCommand],
                                f[protocol::kOffKind] == protocol::kKindRead});
        });
    }
    device::Device& unit(int userId) { return *line->bus()->findDevice(userId); }
    void start(const session::CopyJob& job) {
        result.reset();
        s.copyToUnits(
            job, [this](const session::CopyTarget& t) { steps.push_back(t); },
            [this](const session::Result<session::CopyReport>& r) { result = r; });
    }
    const session::CopyReport& run(const session::CopyJob& job, int timeoutMs = 20000) {
        start(job);
        EXPECT_TRUE(WaitFor([&] { return result.has_value(); }, timeoutMs));
        EXPECT_TRUE(result && result->ok()) << (result ? result->failure.what.toStdString() : "");
        static const session::CopyReport none;
        return result && result->ok() ? *result->value : none;
    }
    std::vector<Frame> writes() const {
        std::vector<Frame> w;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(w),
                     [](const Frame& f) { return !f.read; });
        return w;
    }
};

session::CopyJob FromUnit(int userId, std::vector<int> targets,
                          model::CopyScope scope = model::CopyScope::Whole()) {
    session::CopyJob j;
    j.sourceUnit = static_cast<std::uint8_t>(userId - 1);
    j.scope = std::move(scope);
    for (int t : targets)
        j.targets.push_back(static_cast<std::uint8_t>(t - 1));
    return j;
}

bool ChannelsAlike(const model::GroupImage& a, const model::GroupImage& b) {
    return std::equal(a.bytes.begin(),
                      a.bytes.begin() + model::kChannelBlockEnd * model::kBlockSize,
                      b.bytes.begin());
}

std::vector<std::vector<std::uint8_t>> Names(const model::PresetNames& names) {
    std::vector<std::vector<std::uint8_t>> out;
    for (int g = 1; g <= model::kGroupCount; ++g)
        out.emplace_back(names.name(g).begin(), names.name(g).end());
    return out;
}

std::vector<CopyResult> Results(const session::CopyReport& r) {
    std::vector<CopyResult> out;
    for (const auto& t : r.targets)
        out.push_back(t.result);
    return out;
}

} // namespace

// The whole group goes to every target by the one-group write, all of them before the first
// read-back (one's wait is the others' writes), and each is read back and verified. Nothing
// is stored into a preset slot: no name write, no stored group.
TEST(SessionCopy, WholeGroupGoesToEveryTargetInterleavedAndIsVerified) {
    session::Pacing p = Fast();
    p.groupWriteWait = 300;
    Copying c(Bus({1, 2, 3, 4}), Role::Client, p);
    model::WriteCode(c.unit(1).working, kHighEq3Gain, 7);
    model::WriteCode(c.unit(1).working, kBridge, 2);
    const auto names = Names(c.unit(2).names);
    const session::CopyReport& r = c.run(FromUnit(1, {2, 3, 4}));
    EXPECT_TRUE(r.allVerified());
    EXPECT_EQ(Results(r), std::vector<CopyResult>(3, CopyResult::Verified));
    for (int id : {2, 3, 4}) {
        EXPECT_TRUE(ChannelsAlike(c.unit(id).working, c.unit(1).working)) << "unit " << id;
        const auto& t = r.targets[static_cast<std::size_t>(id - 2)];
        EXPECT_TRUE(t.wholeGroup);
        EXPECT_EQ(t.writes, 1);
        EXPECT_FALSE(t.rewritten);
    }
    EXPECT_EQ(Names(c.unit(2).names), names);
    const std::vector<Frame> w = c.writes();
    ASSERT_EQ(w.size(), 3u);
    for (const Frame& f : w)
        EXPECT_EQ(f.command, protocol::CmdGroup);
    // The three writes went out before the wait of the first was over.
    EXPECT_LT(w[2].ms - w[0].ms, p.groupWriteWait);
    // Each read back no sooner than its wait after its own write.
    for (const Frame& f : w) {
        const auto back = std::find_if(c.sent.begin(), c.sent.end(), [&](const Frame& x) {
            return x.read && x.wireId == f.wireId && x.ms > f.ms;
        });
        ASSERT_NE(back, c.sent.end());
        EXPECT_GE(back->ms - f.ms, p.groupWriteWait - 5);
    }
}

// A copy of sections writes only the blocks that differ, one a pump tick across the bus and
// the targets in turn, each block the source's bytes for the copied fields and the target's
// own for the rest: the bridge mode and the other channels stay the target's.
TEST(SessionCopy, SectionsCarryTheSourceFieldsAndLeaveTheTargetsOwn) {
    Copying c(Bus({1, 2, 3}));
    for (int band = 0; band < 3; ++band)
        model::WriteCode(c.unit(1).working, {&Param(Place::Band, "gain"), model::High, band},
                         10 + band);
    model::WriteCode(c.unit(1).working, kMidGain, 100);
    model::WriteCode(c.unit(1).working, kBridge, 3);
    model::WriteCode(c.unit(3).working, kMidGain, 200);
    const model::GroupImage before3 = c.unit(3).working;
    const session::CopyReport& r =
        c.run(FromUnit(1, {2, 3}, model::CopyScope::Of({{model::SectionKind::Eq, model::High}})));
    EXPECT_EQ(Results(r), std::vector<CopyResult>(2, CopyResult::Verified));
    for (int id : {2, 3})
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ(model::ReadCode(c.unit(id).working,
                                      {&Param(Place::Band, "gain"), model::High, band}),
                      10 + band);
    EXPECT_EQ(model::ReadCode(c.unit(3).working, kMidGain), 200);
    EXPECT_EQ(model::ReadCode(c.unit(3).working, kBridge), model::ReadCode(before3, kBridge));
    ASSERT_TRUE(r.targets[1].bridgeLeftAlone.has_value());
    EXPECT_EQ(r.targets[1].bridgeLeftAlone->name(), "main.bridge");

    const std::vector<Frame> w = c.writes();
    ASSERT_EQ(w.size(), 6u);
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].command, protocol::CmdHighBlock);
        EXPECT_EQ(w[i].wireId, i % 2 == 0 ? 1 : 2) << "the targets take turns";
        if (i > 0) {
            EXPECT_GE(w[i].ms - w[i - 1].ms, Fast().pump - 5) << "block " << i;
        }
    }
}

// A dry run reads every target and says what differs, field by field, and writes nothing.
TEST(SessionCopy, DryRunNamesTheDifferencesAndWritesNothing) {
    Copying c(Bus({1, 2, 3}));
    model::WriteCode(c.unit(1).working, kHighEq3Gain, 7);
    session::CopyJob job = FromUnit(1, {2, 3});
    job.dryRun = true;
    c.unit(3).working = c.unit(1).working;
    const session::CopyReport& r = c.run(job);
    EXPECT_TRUE(r.dryRun);
    EXPECT_TRUE(c.writes().empty());
    ASSERT_EQ(r.targets.size(), 2u);
    EXPECT_EQ(r.targets[0].result, CopyResult::Differs);
    ASSERT_EQ(r.targets[0].differences.size(), 1u);
    EXPECT_EQ(r.targets[0].differences[0].name(), "high.eq3.gain");
    EXPECT_TRUE(r.targets[0].wholeGroup);
    EXPECT_EQ(r.targets[1].result, CopyResult::Verified) << "holds the source's already";
    EXPECT_TRUE(r.targets[1].differences.empty());
}

// The faults of a bus never pass for a verified target, and the others are not held back.
TEST(SessionCopy, FaultsAreNamedPerTargetAndNeverCalledVerified) {
    struct Case {
        const char* name;
        std::function<void(device::Faults&)> fault;
        std::vector<CopyResult> expected; // targets 2, 3; none: whatever the faults hit
    };
    const std::vector<Case> cases = {
        {"writes not taken",
         [](device::Faults& f) { f.ignoreWrites = true; },
         {CopyResult::Differs, CopyResult::Differs}},
        {"unit 3 off the bus",
         [](device::Faults& f) {
             f.offBus.push_back({3, {}, std::chrono::hours(1)});
         },
         {CopyResult::Verified, CopyResult::Offline}},
        {"unit 3's replies cut short",
         [](device::Faults& f) { f.cutId = 3; },
         {CopyResult::Verified, CopyResult::NotVerified}},
        {"every reply spoilt",
         [](device::Faults& f) { f.corruptEvery = 1; },
         {CopyResult::NotVerified, CopyResult::NotVerified}},
        {"every second reply lost",
         [](device::Faults& f) { f.dropEvery = 2; },
         {CopyResult::Verified, CopyResult::Verified}},
        {"every third reply spoilt", [](device::Faults& f) { f.corruptEvery = 3; }, {}},
        {"every third reply lost", [](device::Faults& f) { f.dropEvery = 3; }, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Copying c(Bus({1, 2, 3}));
        model::WriteCode(c.unit(1).working, kHighEq3Gain, 7);
        // From the group given, as from a file: the faults hit the targets alone.
        session::CopyJob job =
            FromUnit(1, {2, 3}, model::CopyScope::Of({{model::SectionKind::Eq, model::High}}));
        job.sourceUnit.reset();
        job.source = c.unit(1).working;
        c.line->bus()->faults() = {};
        k.fault(c.line->bus()->faults());
        const session::CopyReport& r = c.run(job);
        if (!k.expected.empty()) {
            EXPECT_EQ(Results(r), k.expected);
            EXPECT_FALSE(r.allVerified() && k.expected[0] != CopyResult::Verified);
        }
        for (const auto& t : r.targets) {
            const device::Device& unit = c.unit(t.wireId + 1);
            // Verified is what the unit holds, whatever the line did.
            if (t.result == CopyResult::Verified) {
                EXPECT_EQ(model::ReadCode(unit.working, kHighEq3Gain), 7)
                    << "unit " << t.wireId + 1;
            }
            if (t.result == CopyResult::Differs) {
                EXPECT_TRUE(t.rewritten) << "what differed was written once more";
                ASSERT_FALSE(t.differences.empty());
                EXPECT_EQ(t.differences[0].name(), "high.eq3.gain");
            }
            if (t.result == CopyResult::NotVerified) {
                EXPECT_FALSE(t.why.isEmpty());
            }
        }
    }
}

// A unit that goes away after it was read, or whose read-back comes from another unit, is
// "not verified": something was written to it that nobody has seen it hold.
TEST(SessionCopy, ATargetGoneOrAnsweredByAnotherUnitIsNotVerified) {
    for (const bool otherId : {false, true}) {
        SCOPED_TRACE(otherId ? "another unit answers" : "gone after its read");
        Copying c(Bus({1, 2, 3}));
        model::WriteCode(c.unit(1).working, kHighEq3Gain, 7);
        // Once the first write has gone, unit 2 leaves the bus; something else may answer for
        // it instead, as unit 9.
        c.s.setFrameSentHook([&c, otherId](std::span<const std::uint8_t> f) {
            if (f[protocol::kOffKind] != protocol::kKindRead &&
                c.line->bus()->faults().offBus.empty()) {
                c.line->bus()->faults().offBus.push_back(
                    {2, std::chrono::milliseconds(0), std::chrono::hours(1)});
                if (otherId)
                    c.line->answer = [&c](std::span<const std::uint8_t> req) {
                        if (req[protocol::kOffDeviceId] != 1 ||
                            req[protocol::kOffKind] != protocol::kKindRead)
                            return std::vector<std::uint8_t>{};
                        return protocol::BuildReplyFrame(8, 0, protocol::CmdGroup, 0,
                                                         c.unit(1).working.bytes);
                    };
            }
        });
        const session::CopyReport& r = c.run(FromUnit(1, {2, 3}));
        ASSERT_EQ(r.targets.size(), 2u);
        EXPECT_EQ(r.targets[0].result, CopyResult::NotVerified);
        EXPECT_EQ(r.targets[0].why.toStdString(),
                  otherId ? "answered as unit 9" : "no reply to its read-back");
        EXPECT_EQ(r.targets[1].result, CopyResult::Verified);
    }
}

// Cancel between two frames: what was done stays done and is said; a target with some of its
// blocks is half-written, one with none not started.
TEST(SessionCopy, CancelTellsWhatIsDoneHalfWrittenAndNotStarted) {
    Copying c(Bus({1, 2, 3, 4}));
    for (int band = 0; band < 10; ++band)
        model::WriteCode(c.unit(1).working, {&Param(Place::Band, "gain"), model::High, band},
                         band + 3);
    session::CopyJob job =
        FromUnit(1, {2, 3, 4}, model::CopyScope::Of({{model::SectionKind::Eq, model::High}}));
    job.oneAtATime = true;
    c.start(job);
    ASSERT_TRUE(WaitFor([&] { return c.writes().size() >= 3; }));
    c.s.cancel();
    ASSERT_TRUE(WaitFor([&] { return c.result.has_value(); }));
    ASSERT_TRUE(c.result->ok());
    const session::CopyReport& r = *c.result->value;
    EXPECT_EQ(r.ended, session::Outcome::Cancelled);
    EXPECT_EQ(Results(r), (std::vector<CopyResult>{CopyResult::HalfWritten, CopyResult::NotStarted,
                                                   CopyResult::NotStarted}));
    for (const Frame& f : c.writes())
        EXPECT_EQ(f.wireId, 1) << "one target at a time";
    EXPECT_FALSE(r.allVerified());
}

// A Disconnect in the middle ends the copy with the report so far, and the next link copies
// as the first one would have.
TEST(SessionCopy, DisconnectEndsItWithTheReportAndTheNextLinkCopiesAnew) {
    session::Pacing p = Fast();
    p.groupWriteWait = 400;
    Copying c(Bus({1, 2, 3}), Role::Client, p);
    model::WriteCode(c.unit(1).working, kHighEq3Gain, 7);
    c.start(FromUnit(1, {2, 3}));
    ASSERT_TRUE(WaitFor([&] { return c.writes().size() >= 1; }));
    c.s.closeLink();
    ASSERT_TRUE(WaitFor([&] { return c.result.has_value(); }));
    ASSERT_TRUE(c.result->ok());
    const session::CopyReport& r = *c.result->value;
    EXPECT_NE(r.ended, session::Outcome::Answered);
    for (const auto& t : r.targets)
        EXPECT_NE(t.result, CopyResult::Verified);

    auto t = std::make_unique<EmulatedTransport>(Bus({1, 2, 3}));
    EmulatedTransport* line = t.get();
    c.s.openWith(std::move(t));
    c.line = line;
    model::WriteCode(c.unit(1).working, kHighEq3Gain, 9);
    const session::CopyReport& again = c.run(FromUnit(1, {2, 3}));
    EXPECT_TRUE(again.allVerified());
    EXPECT_EQ(model::ReadCode(c.unit(3).working, kHighEq3Gain), 9);
}

// What cannot be a copy is refused before any frame.
TEST(SessionCopy, AJobThatCannotBeIsRefusedBeforeAnyFrame) {
    struct Case {
        const char* name;
        session::CopyJob job;
    };
    session::CopyJob stored = FromUnit(1, {2});
    stored.stored = {21};
    const std::vector<Case> cases = {
        {"no targets", FromUnit(1, {})},
        {"a target twice", FromUnit(1, {2, 3, 2})},
        {"the source a target", FromUnit(1, {2, 1})},
        {"stored group 21", stored},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Copying c(Bus({1, 2, 3}));
        c.start(k.job);
        ASSERT_TRUE(WaitFor([&] { return c.result.has_value(); }));
        EXPECT_FALSE(c.result->ok());
        EXPECT_EQ(c.result->failure.outcome, session::Outcome::Refused);
        EXPECT_TRUE(c.sent.empty());
    }
}

// Stored groups go by their own write, without names, a stored group's time apart on one
// unit, and are read back and compared one by one.
TEST(SessionCopy, StoredGroupsAreCopiedWithoutNamesAndReadBack) {
    Copying c(Bus({1, 2, 3}));
    model::WriteCode(c.unit(1).storedGroup(2), kHighEq3Gain, 4);
    model::WriteCode(c.unit(1).storedGroup(5), kMidGain, 150);
    const auto names = Names(c.unit(2).names);
    session::CopyJob job = FromUnit(1, {2, 3});
    job.stored = {2, 5};
    c.unit(2).working = c.unit(1).working;
    const session::CopyReport& r = c.run(job);
    EXPECT_TRUE(r.allVerified());
    for (int id : {2, 3}) {
        EXPECT_EQ(c.unit(id).storedGroup(2), c.unit(1).storedGroup(2));
        EXPECT_EQ(c.unit(id).storedGroup(5), c.unit(1).storedGroup(5));
    }
    EXPECT_EQ(Names(c.unit(2).names), names);
    std::vector<qint64> toUnit2;
    for (const Frame& f : c.writes()) {
        EXPECT_NE(f.command, protocol::CmdPresetName);
        if (f.wireId == 1 && f.command == protocol::CmdStoredGroup)
            toUnit2.push_back(f.ms);
    }
    ASSERT_EQ(toUnit2.size(), 2u);
    EXPECT_GE(toUnit2[1] - toUnit2[0], Fast().storedGroupWrite - 5);

    // What a unit did not take of them is said by number.
    c.line->bus()->faults().ignoreWrites = true;
    model::WriteCode(c.unit(1).storedGroup(5), kMidGain, 160);
    const session::CopyReport& differs = c.run(job);
    EXPECT_EQ(Results(differs), std::vector<CopyResult>(2, CopyResult::Differs));
    EXPECT_EQ(differs.targets[0].storedDiffering, std::vector<int>{5});
}

// In the window the copy holds the bus: the pump and the watchdog rest through a unit's long
// wait, edits made meanwhile stay queued and go after it, the polled units' replies to it are
// its own, and the read-backs of other units never reach the window's own image.
TEST(SessionCopy, TheWindowsEditsWaitBehindItAndItsImageIsItsOwn) {
    session::Pacing p = Fast();
    p.groupWriteWait = 4000; // longer than the watchdog's 13 ticks
    Copying c(Bus({1, 2, 3}), Role::Window, p);
    // The Units window keeps an eye on every unit: their replies to the copy are the copy's.
    c.s.setPolledUnits({{1, "test bus", "one"}, {2, "test bus", "two"}, {3, "test bus", "three"}});
    session::TestAccess::timer(c.s, "tmr_pulseframe")->start();
    session::TestAccess::timer(c.s, "tmr_disconnect")->start();
    model::WriteCode(c.unit(1).working, kHighEq3Gain, 7);
    const model::GroupImage mine = c.s.image();
    c.start(FromUnit(1, {2, 3}));
    ASSERT_TRUE(WaitFor([&] { return c.writes().size() >= 2; }));
    c.s.image().block(0)[0] ^= 1;
    c.s.queueEdit(0);
    ASSERT_TRUE(WaitFor([&] { return c.result.has_value(); }, 20000));
    ASSERT_TRUE(c.result->ok());
    EXPECT_TRUE(c.result->value->allVerified());
    EXPECT_TRUE(c.s.link().LinkOpen) << "the watchdog took the wait for a lost link";
    // The edit went after the copy's last read-back, to the window's own unit.
    const auto isEdit = [](const Frame& f) {
        return !f.read && f.wireId == 0 && f.command == protocol::CmdMainBlock;
    };
    ASSERT_TRUE(WaitFor([&] { return std::any_of(c.sent.begin(), c.sent.end(), isEdit); }));
    const auto edit = std::find_if(c.sent.begin(), c.sent.end(), isEdit);
    EXPECT_TRUE(std::none_of(edit, c.sent.end(), [](const Frame& f) {
        return f.command == protocol::CmdGroup;
    })) << "the edit went in the middle of the copy";
    model::GroupImage expected = mine;
    expected.block(0)[0] ^= 1;
    EXPECT_EQ(c.s.image(), expected);
}
