// The device session by itself, through a transport of the test's own: the emulator's bus in
// this process, a line where nobody answers, or one that answers as the test says. What the
// window and the command line rely on is asserted here once: the operations never block,
// the bus carries one request at a time and waits out a reply that is due, every wait of
// the device counts from the end of a frame on the line, a reply is taken only for the
// request outstanding, and Connect, Disconnect and Cancel end an operation between frames.
#include "emulated_transport.h"

#include "protocol/reply_frame.h"
#include "session/device_session.h"
#include "session_access.h"
#include "session_waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using sessiontest::EmulatedTransport;
using sessiontest::Fast;
using sessiontest::WaitFor;

namespace {

using Bytes = std::vector<std::uint8_t>;

device::BusOptions Unit(int id = 1, int baud = 0) {
    device::BusOptions o;
    o.ids = {id};
    o.baud = baud;
    o.processingDelay = std::chrono::milliseconds(1);
    return o;
}

// A client's session on a transport of the test's; the session owns the transport.
struct Client {
    std::unique_ptr<session::DeviceSession> s;
    EmulatedTransport* line = nullptr;

    explicit Client(session::Pacing pacing, std::unique_ptr<EmulatedTransport> t,
                    std::uint8_t unit = 0)
        : s(std::make_unique<session::DeviceSession>(pacing,
                                                     session::DeviceSession::Role::Client)) {
        line = t.get();
        s->openWith(std::move(t));
        s->setUnit(unit);
    }
    // The commands of the frames written, in order; -1 for the second piece of a group write.
    std::vector<int> commands() const {
        std::vector<int> c;
        for (const auto& w : line->written)
            c.push_back(w.bytes.size() == protocol::kGroupPayload + 2u
                            ? -1
                            : w.bytes[protocol::kOffCommand]);
        return c;
    }
    std::vector<qint64> timesOf(int command) const {
        std::vector<qint64> t;
        for (const auto& w : line->written)
            if (w.bytes.size() > protocol::kOffCommand &&
                w.bytes.size() != protocol::kGroupPayload + 2u &&
                w.bytes[protocol::kOffCommand] == command)
                t.push_back(w.ms);
        return t;
    }
};

template <class T> struct Outcome {
    std::optional<session::Result<T>> result;
    qint64 at = -1; // when it ended, on the test's clock
    bool over() const { return result.has_value(); }
};

template <class T> session::Done<T> Into(Outcome<T>& o, const QElapsedTimer& clock) {
    return [&o, &clock](const session::Result<T>& r) {
        o.result = r;
        o.at = clock.elapsed();
    };
}

// How a client's operation ended, whatever it returns.
using Ended = std::function<void(bool ok, const session::Failure&)>;
template <class T> session::Done<T> Told(Ended ended) {
    return [ended](const session::Result<T>& r) { ended(r.ok(), r.failure); };
}

// The line time of `bytes` bytes at the pacing's byte time, in whole milliseconds, less the
// millisecond that two clocks read to the millisecond may differ by.
qint64 LineMs(std::size_t bytes, const session::Pacing& p) {
    return (static_cast<qint64>(bytes) * p.wireByteMicros + 999) / 1000 - 1;
}

} // namespace

// Two buses each run a backup and a third unit is asked for its meters meanwhile, all in
// one thread: nothing waits for anything but its own bus, and each backup keeps its own pace.
TEST(Session, OperationsOnSeveralBusesRunAtOnceInOneThread) {
    QElapsedTimer clock;
    clock.start();
    Client a(Fast(60), std::make_unique<EmulatedTransport>(Unit(1)));
    Client b(Fast(90), std::make_unique<EmulatedTransport>(Unit(1)));
    Client c(Fast(), std::make_unique<EmulatedTransport>(Unit(1)));
    Outcome<session::StoredGroups> backupA, backupB;
    Outcome<protocol::MeterReading> meterC, meterA;
    a.s->readStoredGroups({}, Into(backupA, clock));
    b.s->readStoredGroups({}, Into(backupB, clock));
    // Asked of a bus that is busy with a backup: it waits for its turn there.
    a.s->readMeter(Into(meterA, clock));
    c.s->readMeter(Into(meterC, clock));
    EXPECT_FALSE(backupA.over() || backupB.over() || meterC.over()) << "nothing ended in the call";

    ASSERT_TRUE(WaitFor([&] { return backupA.over() && backupB.over() && meterA.over(); }));
    ASSERT_TRUE(meterC.over());
    ASSERT_TRUE(backupA.result->ok());
    ASSERT_TRUE(backupB.result->ok());
    EXPECT_EQ(backupA.result->value->groups.size(), 20u);
    EXPECT_EQ(backupB.result->value->groups.size(), 20u);
    EXPECT_TRUE(meterC.result->ok());
    EXPECT_TRUE(meterA.result->ok());
    EXPECT_LT(meterC.at, backupA.at) << "the third bus waited for the others";
    EXPECT_GE(meterA.at, backupA.at);
    EXPECT_EQ(a.commands().back(), protocol::CmdMeter)
        << "the meter request went in the middle of the backup";

    // Each backup's requests a pace apart on its own bus: 20 requests in 19 paces.
    for (const Client* x : {&a, &b}) {
        const std::vector<qint64> t = x->timesOf(protocol::CmdStoredGroup);
        ASSERT_EQ(t.size(), 20u);
        const int pace = x == &a ? 60 : 90;
        for (std::size_t k = 1; k < t.size(); ++k)
            EXPECT_GE(t[k] - t[k - 1], pace - 1) << "request " << k + 1;
    }
    EXPECT_LT(backupA.at, backupB.at);
}

// Every wait of the device counts from the end of the frame on the line, not from the moment
// the port took it: a 652-byte group takes 0.68 s at 9600 baud, and the unit's time follows.
TEST(Session, WaitsCountFromTheEndOfTheFrameOnTheLine) {
    const session::Pacing p = Fast();
    Client c(p, std::make_unique<EmulatedTransport>());
    // Nobody answers the names read at the end: the writes and their waits are what count.
    std::vector<model::GroupImage> groups(20);
    Outcome<session::GroupsRestored> restored;
    QElapsedTimer clock;
    clock.start();
    c.s->writeStoredGroups(groups, {}, {}, Into(restored, clock));
    ASSERT_TRUE(WaitFor([&] { return restored.over(); }));
    const std::vector<qint64> writes = c.timesOf(protocol::CmdStoredGroup);
    ASSERT_EQ(writes.size(), 20u);
    const qint64 line = LineMs(protocol::kFrameOverhead + protocol::kGroupPayload, p);
    for (std::size_t k = 1; k < writes.size(); ++k)
        EXPECT_GE(writes[k] - writes[k - 1], p.storedGroupWrite + line) << "group " << k + 1;
    const std::vector<qint64> names = c.timesOf(protocol::CmdPresetNames);
    ASSERT_FALSE(names.empty());
    EXPECT_GE(names.front() - writes.back(), p.storedGroupWrite + line + p.namesReadDelay);

    // The working group written whole: its read-back waits the group's time after its end.
    Client push(p, std::make_unique<EmulatedTransport>());
    Outcome<model::GroupImage> pushed;
    push.s->pushWorkingGroup(model::GroupImage{}, {}, Into(pushed, clock));
    ASSERT_TRUE(WaitFor([&] { return pushed.over(); }));
    const std::vector<qint64> group = push.timesOf(protocol::CmdGroup);
    ASSERT_EQ(group.size(), 3u) << "the write, then the read-back asked twice";
    EXPECT_GE(group[1] - group[0], p.groupWriteWait + line);
}

// While a reply is due nothing else goes on the bus: the window's pump has asked for the
// meters, and a request asked for meanwhile waits for their reply.
TEST(Session, NothingGoesWhileAReplyIsDue) {
    session::DeviceSession s(Fast(), session::DeviceSession::Role::Window);
    auto t = std::make_unique<EmulatedTransport>();
    // The device-wide data is answered at once; the meters after 150 ms, by the test.
    t->answer = [](std::span<const std::uint8_t> f) -> Bytes {
        if (f[protocol::kOffCommand] == protocol::CmdSystemData)
            return protocol::BuildReplyFrame(0, 0, protocol::CmdSystemData, 0, Bytes(48, 1));
        return {};
    };
    s.openWith(std::move(t));
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<qint64, int>> sent;
    s.setFrameSentHook([&](std::span<const std::uint8_t> f) {
        sent.emplace_back(clock.elapsed(), f[protocol::kOffCommand]);
    });
    s.tmr_pulseframeTimer(); // nothing queued: the meters
    Outcome<model::SystemData> system;
    s.readSystemDataOf(0, Into(system, clock));
    QTimer::singleShot(30, [&] {
        s.OnBytes(protocol::BuildReplyFrame(0, 0, protocol::CmdMeter, 0, Bytes(8, 2)));
    });
    ASSERT_TRUE(WaitFor([&] { return system.over(); }));
    ASSERT_TRUE(system.result->ok());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, protocol::CmdMeter);
    EXPECT_EQ(sent[1].second, protocol::CmdSystemData);
    EXPECT_GE(sent[1].first, 30) << "the request went while the meter reply was due";

    // A meter reply that never comes is given up at the pump's next tick.
    sent.clear();
    s.tmr_pulseframeTimer();
    const qint64 asked = clock.elapsed();
    Outcome<model::SystemData> again;
    s.readSystemDataOf(0, Into(again, clock));
    ASSERT_TRUE(WaitFor([&] { return again.over(); }));
    ASSERT_TRUE(again.result->ok());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_GE(sent[1].first - asked, Fast().pump - 2);
}

// A client's reply is the one to its request: the id, the command, the index and the length
// must all be its own. Anything else is a stray, asked for once more, then named. Each of the
// client's exchanges is fed replies wrong in one of them at a time; the recall's reply is a
// group, whose index the window's session does not look at, but a client's does.
TEST(Session, AClientTakesOnlyTheReplyToItsRequest) {
    struct Exchange {
        const char* what;
        std::uint8_t command, index;
        std::size_t payload;
        std::uint8_t otherCommand;
        std::size_t otherPayload;
        std::function<void(session::DeviceSession&, Ended)> run;
    };
    const Exchange exchanges[] = {
        {"device-wide data", protocol::CmdSystemData, 0, protocol::kSystemDataPayload,
         protocol::CmdMeter, protocol::kMeterPayload,
         [](session::DeviceSession& s, Ended e) { s.readSystemData(Told<model::SystemData>(e)); }},
        {"meter reading", protocol::CmdMeter, 0, protocol::kMeterPayload, protocol::CmdSystemData,
         protocol::kSystemDataPayload,
         [](session::DeviceSession& s, Ended e) { s.readMeter(Told<protocol::MeterReading>(e)); }},
        {"recall of preset 3", protocol::CmdGroup, 3, protocol::kGroupPayload, protocol::CmdMeter,
         protocol::kMeterPayload,
         [](session::DeviceSession& s, Ended e) {
             s.recallPreset(3, Told<protocol::GroupReply>(e));
         }},
    };
    struct Reply {
        const char* what;
        std::uint8_t id, index, command;
        std::size_t payload;
        bool taken;
    };
    for (const Exchange& x : exchanges) {
        SCOPED_TRACE(x.what);
        const Reply replies[] = {
            {"the reply", 0, x.index, x.command, x.payload, true},
            {"another unit's", 1, x.index, x.command, x.payload, false},
            {"another command's", 0, x.index, x.otherCommand, x.otherPayload, false},
            {"another index", 0, static_cast<std::uint8_t>(x.index + 1), x.command, x.payload,
             false},
            {"a longer payload", 0, x.index, x.command, x.payload + 1, false},
            {"a shorter payload", 0, x.index, x.command, x.payload - 1, false},
        };
        for (const Reply& k : replies) {
            SCOPED_TRACE(k.what);
            auto t = std::make_unique<EmulatedTransport>();
            t->answer = [&k](std::span<const std::uint8_t>) {
                return protocol::BuildReplyFrame(k.id, k.index, k.command, 0, Bytes(k.payload, 1));
            };
            Client c(Fast(), std::move(t));
            std::optional<std::pair<bool, session::Failure>> got;
            x.run(*c.s, [&](bool ok, const session::Failure& f) { got.emplace(ok, f); });
            ASSERT_TRUE(WaitFor([&] { return got.has_value(); }));
            EXPECT_EQ(got->first, k.taken);
            EXPECT_EQ(c.timesOf(x.command).size(), k.taken ? 1u : 2u);
            if (k.taken)
                continue;
            const session::Failure& f = got->second;
            EXPECT_EQ(f.outcome, session::Outcome::Stray);
            ASSERT_TRUE(f.stray);
            EXPECT_EQ(f.stray->deviceId, k.id);
            EXPECT_EQ(f.stray->command, k.command);
            EXPECT_EQ(f.stray->index, k.index);
            EXPECT_EQ(f.stray->length, k.payload);
        }
    }
}

// Through a gateway the bytes come late and bunched: a sweep waits for each id's reply at most
// the network probe time, and that time once more after the last probe for a late reply;
// neither the serial probe's time nor any longer.
TEST(Session, ASweepThroughAGatewayWaitsTheNetworkProbeTimeAnId) {
    session::Pacing p = Fast();
    p.networkProbe = 30;
    p.searchProbe = 20;
    device::BusOptions units = Unit();
    units.ids = {2, 4};
    Client c(p, std::make_unique<EmulatedTransport>(units));
    // The line stands for a gateway's.
    session::TestAccess::link(*c.s).DeviceLink = session::TransportKind::Network;
    std::vector<std::pair<bool, int>> waits;
    session::TestAccess::onWait(*c.s, [&](bool reply, int ms) { waits.emplace_back(reply, ms); });
    QElapsedTimer clock;
    clock.start();
    Outcome<std::vector<int>> found;
    c.s->sweep(5, {}, Into(found, clock));
    ASSERT_TRUE(WaitFor([&] { return found.over(); }));
    ASSERT_TRUE(found.result->ok());
    EXPECT_EQ(*found.result->value, (std::vector<int>{1, 3}));
    EXPECT_EQ(c.timesOf(protocol::CmdMeter).size(), 5u);
    // Each id's reply, then the late reply of the last.
    std::vector<std::pair<bool, int>> asked(5, {true, p.networkProbe});
    asked.emplace_back(false, p.networkProbe);
    EXPECT_EQ(waits, asked);
}

// Cancel stops an operation between two frames and says how far it got; nothing of it goes
// out afterwards, and the next operation runs as ever.
TEST(Session, CancelStopsBetweenFramesAndSaysHowFar) {
    Client c(Fast(), std::make_unique<EmulatedTransport>(Unit(1)));
    QElapsedTimer clock;
    clock.start();
    Outcome<session::StoredGroups> backup;
    c.s->readStoredGroups(
        [&](int done, int) {
            if (done == 3)
                c.s->cancel();
        },
        Into(backup, clock));
    ASSERT_TRUE(WaitFor([&] { return backup.over(); }));
    ASSERT_FALSE(backup.result->ok());
    EXPECT_EQ(backup.result->failure.outcome, session::Outcome::Cancelled);
    EXPECT_EQ(backup.result->failure.done, 3);
    const std::size_t sent = c.line->written.size();
    EXPECT_EQ(c.timesOf(protocol::CmdStoredGroup).size(), 3u);

    Outcome<protocol::MeterReading> meter;
    c.s->readMeter(Into(meter, clock));
    ASSERT_TRUE(WaitFor([&] { return meter.over(); }));
    EXPECT_TRUE(meter.result->ok());
    EXPECT_EQ(c.line->written.size(), sent + 1);
}

// The window's session: a Disconnect in the middle of a transfer ends it at once, its pace
// timer stops, and nothing of it goes out afterwards.
TEST(Session, ADisconnectEndsTheTransferThatWaits) {
    session::DeviceSession s(Fast(), session::DeviceSession::Role::Window);
    s.openWith(std::make_unique<EmulatedTransport>(Unit(1)));
    int stored = 0;
    std::size_t sent = 0;
    s.setFrameSentHook([&](std::span<const std::uint8_t> f) {
        ++sent;
        stored += f[protocol::kOffCommand] == protocol::CmdStoredGroup;
    });
    int ended = 0;
    QObject::connect(&s, &session::DeviceSession::operationsEnded, [&] { ++ended; });
    ASSERT_TRUE(s.readAllGroups());
    ASSERT_TRUE(WaitFor([&] { return stored >= 2; }));
    bool closed = false;
    s.disconnectLink([&](bool done) { closed = done; });
    EXPECT_FALSE(session::TestAccess::timer(s, "tmr_apply20grp")->isActive());
    EXPECT_EQ(s.running(), session::Operation::None);
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    const std::size_t before = sent;
    QEventLoop idle;
    QTimer::singleShot(300, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(sent, before) << "the transfer went on after the Disconnect";
    EXPECT_FALSE(s.link().LinkOpen);
    EXPECT_GE(ended, 1);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
