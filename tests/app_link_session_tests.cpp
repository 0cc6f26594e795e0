// The link session: one waiting operation at a time, and a generation per connection.
#include "session_access.h"
#include "window_fixture.h"

#include "session/link_generations.h"
#include "usbsim/fake_hid_backend.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using apptest::Window;
using session::LinkGenerations;

namespace {

TEST(LinkGenerations, OneOperationAtATime) {
    LinkGenerations s;
    EXPECT_FALSE(s.busy());
    {
        LinkGenerations::Busy first = s.tryBusy();
        ASSERT_TRUE(first);
        EXPECT_TRUE(s.busy());
        const LinkGenerations::Busy second = s.tryBusy();
        EXPECT_FALSE(second) << "a second waiting operation is refused";
        EXPECT_FALSE(second.stillCurrent());
        EXPECT_TRUE(first.stillCurrent());
    }
    EXPECT_FALSE(s.busy()) << "the guard releases the session when it goes";
    EXPECT_TRUE(s.tryBusy());
}

TEST(LinkGenerations, ANewGenerationEndsTheOperationOfTheOldOne) {
    LinkGenerations s;
    const LinkGenerations::Generation g = s.generation();
    LinkGenerations::Busy old = s.tryBusy();
    ASSERT_TRUE(old);
    EXPECT_TRUE(s.stillCurrent(g));

    EXPECT_NE(s.renew(), g); // Disconnect, or Connect
    EXPECT_FALSE(s.stillCurrent(g));
    EXPECT_FALSE(old.stillCurrent()) << "what resumes after a wait must not send";
    EXPECT_FALSE(s.busy()) << "the new link is free for a new operation";

    LinkGenerations::Busy fresh = s.tryBusy();
    ASSERT_TRUE(fresh);
    {
        // The old operation unwinds only now; it must not release the new one.
        LinkGenerations::Busy gone = std::move(old);
    }
    EXPECT_TRUE(s.busy());
    EXPECT_TRUE(fresh.stillCurrent());
}

// A window whose link counts as open without a port: frames go to the recorder only.
Timing SlowClose() {
    Timing t = Timing{}.scaled(0.01);
    t.pacing.linkCloseDelay = 80;
    return t;
}

void PretendConnected(Window& w) {
    apptest::OpenWithoutPort(*w.form);
    w->ShowLinkState(true);
    session::TestAccess::timer(*w->Session, "tmr_disconnect")->start();
    session::TestAccess::timer(*w->Session, "tmr_pulseframe")->start();
}

TEST(Disconnect, NothingIsSentDuringTheCloseDelay) {
    Window w(SlowClose());
    PretendConnected(w);
    w->btn_connect->click();
    EXPECT_TRUE(w.sent.empty()) << "the pump ticked during the close delay";
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_FALSE(w->Session->pumpRunning());
    EXPECT_FALSE(w->Session->watchdogRunning());
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
}

TEST(Disconnect, AClickDuringTheCloseDelayLeavesOneClosedLink) {
    Window w(SlowClose());
    PretendConnected(w);
    QTimer::singleShot(10, w.form.get(), [&] { w->btn_connect->click(); });
    w->btn_connect->click();
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(w.sent.empty());
}

TEST(Disconnect, ALinkOpenedDuringTheCloseDelayStaysOpen) {
    // A claimed HID device connects without a port to open. This one never answers, and
    // neither the reconnection attempts nor the watchdog act within the test.
    device::BusOptions silent;
    silent.faults.silent = true;
    apptest::WindowOptions o;
    o.timing = SlowClose();
    o.timing.pacing.hidReconnect = 60000;
    o.timing.pacing.watchdogTick = 60000;
    o.hid = std::make_shared<usbsim::FakeHidBackend>(silent);
    Window w(o);
    ASSERT_TRUE(apptest::WaitFor([&] { return w->Session->link().LinkOpen && w->Link.HidDevice; }));
    w.sent.clear();
    const LinkGenerations::Generation before = w->Session->generation();
    // During the delay: a second click disconnects at once, a third connects again.
    QTimer::singleShot(10, w.form.get(), [&] {
        w->btn_connect->click();
        w->btn_connect->click();
    });
    w->btn_connect->click();
    EXPECT_GT(w->Session->generation(), before + 2);
    EXPECT_TRUE(w->Session->link().LinkOpen)
        << "the late end of the first disconnect closed the new link";
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(w.commands(), std::vector<int>{protocol::CmdVersion});
}

// A group reply that comes in the close delay (the read chain's, a recall's) starts nothing
// again: the link stays closed, and nobody is told later that it was lost.
TEST(Disconnect, AGroupReplyInTheCloseDelayStartsNothing) {
    Window w(SlowClose());
    PretendConnected(w);
    const auto group =
        apptest::Reply(protocol::CmdGroup, std::vector<std::uint8_t>(protocol::kGroupPayload, 0));
    QTimer::singleShot(10, w.form.get(), [&] { apptest::Deliver(*w.form, group); });
    w->btn_connect->click();
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_FALSE(w->Session->pumpRunning());
    EXPECT_FALSE(w->Session->watchdogRunning());
    apptest::Idle(20 * SlowClose().pacing.watchdogTick + 50);
    EXPECT_FALSE(w.warningShown());
    EXPECT_TRUE(w.sent.empty());
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
}

// One meter reply lost just before a burst of queued blocks. The device answers no block,
// so without a reply the watchdog would end a live link in the middle of the burst: one
// meter request goes between the blocks in time. A unit that answers nothing at all is
// still found by the watchdog.
TEST(Pump, OneLostMeterReplyBeforeABurstKeepsALiveLink) {
    constexpr int kBurst = 14;
    for (const bool alive : {true, false}) {
        SCOPED_TRACE(alive ? "a live unit" : "a dead unit");
        const Timing timing = Timing{}.scaled(0.2);
        Window w(timing);
        w->tmr_boot->stop();
        w->WritesHeld = false;
        bool lose = true; // the first meter reply
        const auto record = w->Session->frameSentHook();
        w->Session->setFrameSentHook([&, record](std::span<const std::uint8_t> f) {
            record(f);
            if (f.size() <= protocol::kOffCommand || f[protocol::kOffCommand] != protocol::CmdMeter)
                return;
            if (std::exchange(lose, false) || !alive)
                return;
            QTimer::singleShot(1, w.form.get(), [&] {
                apptest::Deliver(
                    *w.form, apptest::Reply(protocol::CmdMeter,
                                            std::vector<std::uint8_t>(protocol::kMeterPayload, 0)));
            });
        });
        PretendConnected(w);
        ASSERT_TRUE(apptest::WaitFor([&] { return w.countSent(protocol::CmdMeter) == 1; }));
        for (int unit = 0; unit < kBurst; ++unit)
            session::TestAccess::pending(*w->Session).set(unit);
        ASSERT_TRUE(apptest::WaitFor(
            [&] { return !w->Session->pending().any() || !w->Session->link().LinkOpen; }));

        const std::vector<int> sent = w.commands();
        const std::vector<int> afterFirst(sent.begin() + 1, sent.end());
        // A block write's command is its channel.
        const auto blocks = std::count_if(afterFirst.begin(), afterFirst.end(),
                                          [](int c) { return c >= 0 && c <= model::Low; });
        if (alive) {
            EXPECT_TRUE(w->Session->link().LinkOpen);
            EXPECT_FALSE(w.warningShown());
            EXPECT_EQ(blocks, kBurst) << "the whole burst went out";
            const auto last = std::find_if(afterFirst.rbegin(), afterFirst.rend(),
                                           [](int c) { return c != protocol::CmdMeter; });
            EXPECT_EQ(std::count(afterFirst.begin(), last.base(), protocol::CmdMeter), 1)
                << "one meter request between the blocks";
        } else {
            EXPECT_FALSE(w->Session->link().LinkOpen);
            EXPECT_TRUE(w.warningShown());
            EXPECT_LT(blocks, kBurst) << "the watchdog waited for the burst";
            EXPECT_LE(w.countSent(protocol::CmdMeter), 2);
        }
    }
}

} // namespace
