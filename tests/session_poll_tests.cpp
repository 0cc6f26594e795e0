// The other units of a bus kept an eye on, through the session: the window's pump gives every
// other idle tick to one of them and never delays an edit for them, their replies reach the
// polls alone, a unit that stops answering is offline after two requests and asked less often,
// a recall or a save has what it changed read again, and a Disconnect or a Cancel in the
// middle of a poll leaves nothing behind. A client polls them by itself, once or until told.
#include "emulated_transport.h"

#include "protocol/reply_frame.h"
#include "session/device_session.h"
#include "session_access.h"
#include "session_waits.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using sessiontest::EmulatedTransport;
using sessiontest::Fast;
using sessiontest::WaitFor;

namespace {

using model::HealthEvent;
using Role = session::DeviceSession::Role;

device::BusOptions Bus(std::vector<int> ids) {
    return sessiontest::UnpacedBus(std::move(ids));
}

std::vector<model::UnitIdentity> Listed(std::vector<int> ids) {
    std::vector<model::UnitIdentity> u;
    for (int id : ids)
        u.push_back({id, "test bus", "unit " + std::to_string(id)});
    return u;
}

struct Sent {
    qint64 ms;
    int wireId;
    int command;
    bool read;
};

// A session on a bus of the test's, every frame it sends and every poll it tells noted.
struct Watched {
    session::DeviceSession s;
    EmulatedTransport* line = nullptr;
    QElapsedTimer clock;
    std::vector<Sent> sent;
    std::vector<std::pair<int, HealthEvent>> events;
    std::vector<model::UnitStatus> polled;

    explicit Watched(std::unique_ptr<EmulatedTransport> t, Role role = Role::Window,
                     session::Pacing pacing = Fast())
        : s(pacing, role) {
        clock.start();
        attach(std::move(t));
        s.setFrameSentHook([this](std::span<const std::uint8_t> f) {
            if (f.size() > protocol::kOffCommand)
                sent.push_back({clock.elapsed(), f[protocol::kOffDeviceId],
                                f[protocol::kOffCommand],
                                f[protocol::kOffKind] == protocol::kKindRead});
        });
        QObject::connect(&s, &session::DeviceSession::unitPolled,
                         [this](const model::UnitStatus& u, const std::vector<HealthEvent>& e) {
                             polled.push_back(u);
                             for (HealthEvent h : e)
                                 events.emplace_back(u.id, h);
                         });
    }
    void attach(std::unique_ptr<EmulatedTransport> t) {
        line = t.get();
        s.openWith(std::move(t));
    }
    void startPump() { session::TestAccess::timer(s, "tmr_pulseframe")->start(); }
    std::vector<Sent> to(int wireId) const {
        std::vector<Sent> r;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(r),
                     [wireId](const Sent& x) { return x.wireId == wireId; });
        return r;
    }
    int eventsOf(int id, HealthEvent h) const {
        return static_cast<int>(std::count(events.begin(), events.end(), std::make_pair(id, h)));
    }
    std::optional<model::UnitStatus> status(int id) const { return s.polls().status(id); }
};

} // namespace

// The idle ticks alternate between the edited unit's meters and one other unit, round-robin;
// an edit goes at the next tick, ahead of any poll.
TEST(SessionPolls, IdleTicksAlternateTheEditedUnitWithOneOtherAndEditsGoFirst) {
    Watched w(std::make_unique<EmulatedTransport>(Bus({1, 2, 3, 4})));
    w.s.setPolledUnits(Listed({1, 2, 3, 4}));
    w.startPump();
    ASSERT_TRUE(WaitFor([&] { return w.sent.size() >= 14; }));
    for (std::size_t i = 0; i < 14; ++i) {
        const Sent& f = w.sent[i];
        if (i % 2 == 0) {
            EXPECT_EQ(f.wireId, 0) << "frame " << i;
            EXPECT_EQ(f.command, protocol::CmdMeter) << "frame " << i;
        } else {
            EXPECT_EQ(f.wireId, 1 + static_cast<int>(i / 2) % 3) << "frame " << i;
        }
    }
    // Each other unit probed with its meters first, its names next.
    for (std::size_t i : {1u, 3u, 5u})
        EXPECT_EQ(w.sent[i].command, protocol::CmdMeter);
    for (std::size_t i : {7u, 9u, 11u})
        EXPECT_EQ(w.sent[i].command, protocol::CmdPresetNames);
    ASSERT_TRUE(WaitFor([&] { return w.status(4)->preset.has_value(); }));

    // An edit queued as a poll goes out leaves at the next tick.
    std::optional<qint64> queuedAt;
    const std::size_t mark = w.sent.size();
    ASSERT_TRUE(WaitFor([&] {
        if (!queuedAt && w.sent.size() > mark && w.sent.back().wireId != 0) {
            w.s.image().block(0)[0] ^= 1;
            w.s.queueEdit(0);
            queuedAt = w.clock.elapsed();
        }
        return queuedAt && !w.sent.back().read;
    }));
    const Sent& edit = w.sent.back();
    EXPECT_EQ(edit.command, protocol::CmdMainBlock);
    // At the next tick, not the one after: a loaded machine's timers may be late, so the
    // bound is short of two ticks.
    EXPECT_LT(edit.ms - *queuedAt, 2 * Fast().pump - 5) << "the edit waited for the polls";
}

// With only the edited unit listed, the bus carries what it carries with none.
TEST(SessionPolls, OnlyTheEditedUnitListedLeavesTheTrafficAsItIs) {
    Watched plain(std::make_unique<EmulatedTransport>(Bus({1, 2})));
    Watched listed(std::make_unique<EmulatedTransport>(Bus({1, 2})));
    listed.s.setPolledUnits(Listed({1}));
    plain.startPump();
    listed.startPump();
    ASSERT_TRUE(WaitFor([&] { return plain.sent.size() >= 10 && listed.sent.size() >= 10; }));
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(listed.sent[i].wireId, plain.sent[i].wireId);
        EXPECT_EQ(listed.sent[i].command, plain.sent[i].command);
    }
    // The edited unit's own replies tell its status all the same.
    ASSERT_FALSE(listed.polled.empty());
    EXPECT_TRUE(std::all_of(listed.polled.begin(), listed.polled.end(),
                            [](const model::UnitStatus& u) { return u.id == 1 && u.online; }));

    // Polls are on only while asked for: none listed, none sent.
    Watched off(std::make_unique<EmulatedTransport>(Bus({1, 2})));
    off.s.setPolledUnits(Listed({1, 2}));
    off.startPump();
    ASSERT_TRUE(WaitFor([&] { return !off.to(1).empty(); }));
    off.s.setPolledUnits({});
    const std::size_t mark = off.sent.size();
    ASSERT_TRUE(WaitFor([&] { return off.sent.size() >= mark + 6; }));
    EXPECT_TRUE(std::all_of(off.sent.begin() + static_cast<std::ptrdiff_t>(mark), off.sent.end(),
                            [](const Sent& f) { return f.wireId == 0; }));
}

// Other units' replies go to the polls alone: their device-wide data and meters never reach
// the window's handlers, and their answers never keep a dead edited unit's link alive.
TEST(SessionPolls, OtherUnitsRepliesReachThePollsAloneNotTheHandlersOrTheWatchdog) {
    session::Pacing p = Fast();
    p.watchdogTick = 25;
    Watched w(std::make_unique<EmulatedTransport>(Bus({1, 2})), Role::Window, p);
    w.s.setPolledUnits(Listed({1, 2}));
    std::vector<int> meters, systems;
    QObject::connect(&w.s, &session::DeviceSession::meterArrived,
                     [&](int id, const protocol::MeterReading&) { meters.push_back(id); });
    QObject::connect(&w.s, &session::DeviceSession::systemDataArrived,
                     [&](int id, const model::SystemData&) { systems.push_back(id); });
    w.startPump();
    ASSERT_TRUE(WaitFor([&] { return w.status(2)->thresholdCelsius.has_value(); }));
    EXPECT_FALSE(meters.empty());
    EXPECT_TRUE(std::all_of(meters.begin(), meters.end(), [](int id) { return id == 0; }));
    EXPECT_TRUE(systems.empty()) << "unit 2's device-wide data reached the window";
    EXPECT_FALSE(w.s.unitData(1)) << "nor is it kept as data to write back to it";
    // A late reply of unit 2, nobody awaiting it: dropped.
    w.s.OnBytes(protocol::BuildReplyFrame(1, 0, protocol::CmdSystemData, 0,
                                          std::vector<std::uint8_t>(48, 1)));
    EXPECT_TRUE(systems.empty());

    // The edited unit is gone; unit 2 answers on. The watchdog ends the link all the same.
    Watched dead(std::make_unique<EmulatedTransport>(Bus({2, 3})), Role::Window, p);
    dead.s.setPolledUnits(Listed({1, 2, 3}));
    bool lost = false;
    QObject::connect(&dead.s, &session::DeviceSession::linkLost, [&] { lost = true; });
    dead.startPump();
    session::TestAccess::timer(dead.s, "tmr_disconnect")->start();
    ASSERT_TRUE(WaitFor([&] { return lost; }, 5000)) << "other units' replies fed the watchdog";
    EXPECT_TRUE(dead.status(2)->online);
}

// Quick paces, the polls' times too.
session::Pacing FastPolls() {
    session::Pacing p = Fast();
    p.polls.systemDataEvery = 400;
    p.polls.firstRetry = 100;
    p.polls.longestRetry = 400;
    return p;
}

// A unit that stops answering is offline after two requests unanswered, told once, and then
// asked again after the first retry time, twice that, and so on up to the longest; the rest
// of the round goes on meanwhile.
TEST(SessionPolls, AnUnansweringUnitIsOfflineAfterTwoRequestsThenBackedOff) {
    const session::Pacing p = FastPolls();
    Watched w(std::make_unique<EmulatedTransport>(Bus({1, 2})), Role::Window, p);
    w.s.setPolledUnits(Listed({1, 2, 3}));
    w.startPump();
    ASSERT_TRUE(WaitFor([&] { return w.eventsOf(3, HealthEvent::Offline) == 1; }));
    EXPECT_EQ(w.to(2).size(), 2u);
    EXPECT_FALSE(w.status(3)->online);
    ASSERT_TRUE(WaitFor([&] { return w.to(2).size() == 7; }));
    const std::vector<Sent> asked = w.to(2);
    const std::int64_t backoff[] = {100, 200, 400, 400, 400};
    // Each retry once its time is up, and at one of the next turns of the other units (every
    // other tick, unit 2's among them): doubling, then held to the longest, never doubled on.
    for (std::size_t i = 2; i < asked.size(); ++i) {
        const qint64 gap = asked[i].ms - asked[i - 1].ms;
        EXPECT_GE(gap, backoff[i - 2] - 5) << "retry " << i - 1;
        EXPECT_LT(gap, backoff[i - 2] + 4 * p.pump + 100) << "retry " << i - 1;
    }
    // A request unanswered costs its tick and no more. A tick lost for each unanswered request
    // would leave gaps of two ticks all along; a loaded machine's late timer makes one or two.
    int lostTicks = 0;
    for (std::size_t i = 1; i < w.sent.size(); ++i)
        lostTicks += w.sent[i].ms - w.sent[i - 1].ms >= 2 * p.pump - 5;
    EXPECT_LE(lostTicks, 2);
    EXPECT_GE(w.to(1).size(), 10u) << "unit 2 kept its turns";
    EXPECT_EQ(w.eventsOf(3, HealthEvent::Offline), 1);
    EXPECT_EQ(w.eventsOf(2, HealthEvent::Online), 1);
}

// A unit's device-wide data is read again once its time has passed; between, its meters.
TEST(SessionPolls, TheDeviceWideDataIsReadAgainEveryPeriod) {
    const session::Pacing p = FastPolls();
    Watched w(std::make_unique<EmulatedTransport>(Bus({1, 2})), Role::Window, p);
    w.s.setPolledUnits(Listed({2}));
    w.startPump();
    const auto systems = [&] {
        std::vector<qint64> t;
        for (const Sent& f : w.to(1))
            if (f.command == protocol::CmdSystemData)
                t.push_back(f.ms);
        return t;
    };
    ASSERT_TRUE(WaitFor([&] { return systems().size() >= 4; }));
    const std::vector<qint64> t = systems();
    for (std::size_t i = 1; i < t.size(); ++i) {
        EXPECT_GE(t[i] - t[i - 1], p.polls.systemDataEvery - 5);
        EXPECT_LT(t[i] - t[i - 1], p.polls.systemDataEvery + 4 * p.pump + 100);
    }
    const std::vector<Sent> all = w.to(1);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const Sent& f) { return f.command == protocol::CmdPresetNames; }),
              1)
        << "the names are read once";
}

// A reply is the one request's outstanding: another unit's reply in its place is taken for
// neither.
TEST(SessionPolls, AReplyMustCarryTheIdOfTheUnitAsked) {
    auto t = std::make_unique<EmulatedTransport>();
    // Unit 2's meters are answered by unit 3; the edited unit answers for itself.
    t->answer = [](std::span<const std::uint8_t> f) -> std::vector<std::uint8_t> {
        if (f[protocol::kOffCommand] != protocol::CmdMeter)
            return {};
        const std::uint8_t from = f[protocol::kOffDeviceId] == 1 ? 2 : f[protocol::kOffDeviceId];
        return protocol::BuildReplyFrame(from, 0, protocol::CmdMeter, 0,
                                         std::vector<std::uint8_t>(8, 1));
    };
    Watched w(std::move(t));
    w.s.setPolledUnits(Listed({1, 2, 3}));
    w.startPump();
    ASSERT_TRUE(WaitFor([&] { return w.eventsOf(2, HealthEvent::Offline) == 1; }));
    EXPECT_FALSE(w.status(2)->online);
    EXPECT_TRUE(w.status(3)->online) << "unit 3 answers its own requests";
    const std::size_t before = w.to(2).size();
    EXPECT_GE(before, 1u);
    // Taken for unit 3 only when unit 3 was asked: its answers in unit 2's place count not.
    EXPECT_EQ(std::count_if(w.polled.begin(), w.polled.end(),
                            [](const model::UnitStatus& u) { return u.id == 3; }),
              static_cast<std::ptrdiff_t>(before));
}

// A Disconnect while a polled unit's reply is due drops the request: it counts as no miss,
// and nothing more is sent.
TEST(SessionPolls, ADisconnectInTheMiddleOfAPollCountsNoMiss) {
    Watched w(std::make_unique<EmulatedTransport>()); // nobody answers
    w.s.setPolledUnits(Listed({2}));
    bool closed = false;
    w.startPump();
    ASSERT_TRUE(WaitFor([&] { return w.to(1).size() == 2; }));
    // Unit 2's second request is due: the link goes.
    w.s.disconnectLink([&](bool done) { closed = done; });
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    EXPECT_EQ(w.eventsOf(2, HealthEvent::Offline), 0) << "a dropped request counted as a miss";

    QEventLoop idle;
    QTimer::singleShot(5 * Fast().pump, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(w.eventsOf(2, HealthEvent::Offline), 0);
    EXPECT_EQ(w.to(1).size(), 2u) << "a poll went out after the Disconnect";
}

// A client polls by itself: once, until every unit is read whole or found offline; or until
// cancelled. A recall or a save through it has the unit's device-wide data or names read again.
TEST(SessionPolls, AClientPollsOnceOrUntilCancelledAndRereadsWhatARecallOrSaveChanged) {
    Watched w(std::make_unique<EmulatedTransport>(Bus({1, 2, 3})), Role::Client);
    w.s.setPolledUnits(Listed({1, 2, 3, 4}));
    std::optional<session::Result<session::Nothing>> once;
    w.s.pollUnits(true, [&](const session::Result<session::Nothing>& r) { once = r; });
    ASSERT_TRUE(WaitFor([&] { return once.has_value(); }));
    ASSERT_TRUE(once->ok());
    const std::vector<model::UnitStatus> all = w.s.polls().statuses();
    ASSERT_EQ(all.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(all[i].online) << "unit " << i + 1;
        ASSERT_TRUE(all[i].preset) << "unit " << i + 1;
        EXPECT_TRUE(all[i].preset->name) << "unit " << i + 1;
        EXPECT_TRUE(all[i].temperature) << "unit " << i + 1;
    }
    EXPECT_EQ(all[3].state, model::UnitState::Offline);
    EXPECT_EQ(w.to(3).size(), 2u) << "the absent unit asked twice";
    EXPECT_EQ(w.eventsOf(4, HealthEvent::Offline), 1);

    // A recall in unit 2, then a save to it: the next polls of it read what they changed.
    w.s.setUnit(1);
    bool recalled = false, saved = false;
    w.s.recallPreset(3, [&](const session::Result<protocol::GroupReply>& r) { recalled = r.ok(); });
    std::array<std::uint8_t, model::kNameSize> name{};
    name.fill(' ');
    w.s.savePreset(5, name, [&](const session::Result<model::PresetNames>& r) { saved = r.ok(); });
    ASSERT_TRUE(WaitFor([&] { return recalled && saved; }));
    const std::size_t mark = w.sent.size();
    std::optional<session::Result<session::Nothing>> watched;
    w.s.pollUnits(false, [&](const session::Result<session::Nothing>& r) { watched = r; });
    ASSERT_TRUE(WaitFor([&] {
        return std::count_if(w.sent.begin() + mark, w.sent.end(),
                             [](const Sent& f) { return f.wireId == 1; }) >= 2;
    }));
    std::vector<int> unit2;
    for (std::size_t i = mark; i < w.sent.size(); ++i)
        if (w.sent[i].wireId == 1)
            unit2.push_back(w.sent[i].command);
    EXPECT_EQ(unit2[0], protocol::CmdPresetNames) << "after the save";
    EXPECT_EQ(unit2[1], protocol::CmdSystemData) << "after the recall";
    w.s.cancel();
    ASSERT_TRUE(WaitFor([&] { return watched.has_value(); }));
    EXPECT_EQ(watched->failure.outcome, session::Outcome::Cancelled);

    // The link lost while polling: the poll ends, it does not hang.
    std::optional<session::Result<session::Nothing>> cut;
    w.s.pollUnits(false, [&](const session::Result<session::Nothing>& r) { cut = r; });
    ASSERT_TRUE(WaitFor([&] { return w.sent.size() > mark + 6; }));
    w.s.closeLink();
    ASSERT_TRUE(WaitFor([&] { return cut.has_value(); }));
    EXPECT_FALSE(cut->ok());
    EXPECT_EQ(cut->failure.outcome, session::Outcome::PortLost);
}

// Opening another unit of the bus: the edits queued for the unit shown reach it first, then
// the other unit's names, device-wide data and group are read with writes held; a unit that
// does not answer is told, and the unit before is read again; the link stays.
TEST(SessionPolls, OpeningAUnitSendsTheEditsFirstThenReadsTheOtherUnit) {
    Watched w(std::make_unique<EmulatedTransport>(Bus({1, 2})));
    std::vector<int> ids;
    QObject::connect(&w.s, &session::DeviceSession::deviceIdChanged,
                     [&](int id) { ids.push_back(id); });
    int groups = 0;
    QObject::connect(&w.s, &session::DeviceSession::groupArrived,
                     [&](const model::GroupImage&) { ++groups; });
    std::vector<int> silent;
    QObject::connect(&w.s, &session::DeviceSession::unitSilent,
                     [&](int userId) { silent.push_back(userId); });
    w.startPump();
    w.s.image().block(3)[0] ^= 1;
    w.s.queueEdit(3);
    ASSERT_TRUE(w.s.openUnit(1));
    ASSERT_TRUE(WaitFor([&] { return groups == 1 && w.s.pumpRunning(); }));
    EXPECT_EQ(ids, std::vector<int>{1});
    EXPECT_EQ(w.s.link().DeviceId, 1);
    EXPECT_TRUE(w.s.writesHeld()) << "released by whoever shows the group";
    // The edit went to unit 1, before any request to unit 2; unit 2's chain in its order.
    const auto edit =
        std::find_if(w.sent.begin(), w.sent.end(), [](const Sent& f) { return !f.read; });
    ASSERT_NE(edit, w.sent.end());
    EXPECT_EQ(edit->wireId, 0);
    std::vector<int> chain;
    for (const Sent& f : w.to(1))
        chain.push_back(f.command);
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(
        std::vector<int>(chain.begin(), chain.begin() + 3),
        (std::vector<int>{protocol::CmdPresetNames, protocol::CmdSystemData, protocol::CmdGroup}));
    const auto firstToUnit2 =
        std::find_if(w.sent.begin(), w.sent.end(), [](const Sent& f) { return f.wireId == 1; });
    EXPECT_LT(edit - w.sent.begin(), firstToUnit2 - w.sent.begin());
    EXPECT_TRUE(w.s.unitData(1)) << "its device-wide data, to write back to it";

    // Unit 6 is not on the bus: told, and unit 2 is read again.
    w.s.writesHeldFlag() = false;
    ASSERT_TRUE(w.s.openUnit(5));
    ASSERT_TRUE(WaitFor([&] { return !silent.empty() && w.s.pumpRunning(); }));
    EXPECT_EQ(silent, std::vector<int>{6});
    EXPECT_EQ(ids, (std::vector<int>{1, 5, 1}));
    EXPECT_EQ(groups, 2);
    EXPECT_TRUE(w.s.link().LinkOpen);
    EXPECT_EQ(w.s.running(), session::Operation::None);

    // A Disconnect in the middle ends the open; nothing goes out after it.
    ASSERT_TRUE(w.s.openUnit(0));
    bool closed = false;
    w.s.disconnectLink([&](bool done) { closed = done; });
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    const std::size_t after = w.sent.size();
    QEventLoop idle;
    QTimer::singleShot(10 * Fast().pump, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(w.sent.size(), after);
    EXPECT_EQ(w.s.running(), session::Operation::None);
    EXPECT_FALSE(w.s.openUnit(1)) << "no link";
}
