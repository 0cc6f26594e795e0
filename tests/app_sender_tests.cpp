// Requests as the window builds them: wire bytes per operation.
#include "session_access.h"
#include "window_fixture.h"

#include "model/block_map.h"
#include "model/preset_names.h"
#include "protocol/hid_reports.h"
#include "protocol/request.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <array>
#include <optional>

using apptest::Hex;
using apptest::Window;

namespace {

TEST(Senders, NothingGoesOutWhileTheLinkIsClosed) {
    Window w;
    w->Send_Readcmd_tomcu(0, protocol::CmdVersion, 0);
    w->Send_Data_toMCU(2);
    w->Send_Data_toMCU(79);
    EXPECT_TRUE(w.sent.empty());
}

TEST(Senders, FramesPerOperation) {
    struct Case {
        const char* name;
        std::function<void(TForm1&)> send;
        const char* hex; // nullptr: no frame
    };
    const Case cases[] = {
        {"version request", [](TForm1& w) { w.Send_Readcmd_tomcu(0, protocol::CmdVersion, 0); },
         "A5 A5 A5 00 A2 00 A0 00 00 00 02 AA"},
        {"recall of preset 3", [](TForm1& w) { w.Send_Readcmd_tomcu(3, protocol::CmdGroup, 0); },
         "A5 A5 A5 00 A2 03 28 00 00 00 89 AA"},
        {"meter to id 5",
         [](TForm1& w) {
             session::TestAccess::link(*w.Session).DeviceId = 4;
             w.Send_Readcmd_tomcu(0, protocol::CmdMeter, 0);
         },
         "A5 A5 A5 04 A2 00 2B 00 00 00 8D AA"},
        {"Main block 2",
         [](TForm1& w) {
             auto b = w.GroupImage.block(2);
             for (int i = 0; i < 8; ++i)
                 b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
             w.Send_Data_toMCU(2);
         },
         "A5 A5 A5 00 A1 00 00 02 00 08 01 02 03 04 05 06 07 08 A3 AA"},
        {"Low block 56 is slot 0 of command 3",
         [](TForm1& w) {
             w.GroupImage.block(56)[0] = 0x10;
             w.Send_Data_toMCU(56);
         },
         "A5 A5 A5 00 A1 00 03 00 00 08 10 00 00 00 00 00 00 00 BA AA"},
        {"unit 75", [](TForm1& w) { w.Send_Data_toMCU(75); }, nullptr},
        {"unit 81", [](TForm1& w) { w.Send_Data_toMCU(81); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        apptest::OpenWithoutPort(*w.form);
        c.send(*w.form);
        if (c.hex == nullptr) {
            EXPECT_TRUE(w.sent.empty());
            continue;
        }
        ASSERT_EQ(w.sent.size(), 1u);
        EXPECT_EQ(Hex(w.sent[0].bytes), c.hex);
    }
}

// Device-wide data of a unit as it replies: its id (1-250) in byte 3, the threshold in byte 7.
model::SystemData UnitBytes(int id, int threshold) {
    model::SystemData d;
    d.bytes[3] = static_cast<std::uint8_t>(id);
    d.bytes[7] = static_cast<std::uint8_t>(threshold);
    return d;
}

TEST(Senders, SystemBlockChangesTheWireId) {
    Window w;
    apptest::OpenWithoutPort(*w.form);
    // This connection's device-wide bytes of the unit addressed (wire id 0) are in.
    w->Session->storeUnitData(0, UnitBytes(1, 10));
    w->Session->changeDeviceWide(3, 9);
    w->Send_Data_toMCU(79);
    ASSERT_EQ(w.sent.size(), 1u);
    EXPECT_EQ(w.sent[0].bytes[protocol::kOffCommand], protocol::CmdSystemBlock);
    EXPECT_EQ(w.sent[0].bytes[protocol::kOffPayload + 3], 9);
    EXPECT_EQ(w->Session->link().DeviceId, 8);
    EXPECT_EQ(w->cbb_deviceid->currentIndex(), 8) << "the list follows once the block is out";
    w->Send_Readcmd_tomcu(0, protocol::CmdMeter, 0);
    EXPECT_EQ(w.sent[1].bytes[protocol::kOffDeviceId], 8);
}

TEST(Senders, SystemBlockGoesOnlyAsTheDeviceSentIt) {
    struct Case {
        const char* name;
        bool arrived;
        int id;
        int threshold;
        bool broadcast;
    };
    const Case refused[] = {
        {"before this connection's device-wide bytes", false, 9, 10, false},
        {"id 0", true, 0, 10, false},
        {"id 251", true, 251, 10, false},
        {"threshold beyond the list", true, 9, 31, false},
        {"to every device at once", true, 9, 10, true},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // A unit not read on this connection is asked for its bytes first; nobody answers.
        Window w(Timing{}.scaled(0.01));
        apptest::OpenWithoutPort(*w.form);
        session::TestAccess::link(*w->Session).DeviceId = c.broadcast ? 255 : 3;
        session::TestAccess::link(*w->Session).BroadcastMode = c.broadcast;
        if (c.arrived)
            w->Session->storeUnitData(c.broadcast ? 255 : 3, UnitBytes(c.id, c.threshold));
        w->Send_Data_toMCU(79);
        EXPECT_EQ(w.countSent(protocol::CmdSystemBlock), 0);
        EXPECT_EQ(w->Session->link().DeviceId, c.broadcast ? 255 : 3);
    }
}

TEST(Senders, BroadcastAddressing) {
    Window w;
    apptest::OpenWithoutPort(*w.form);
    session::TestAccess::link(*w->Session).BroadcastMode = true;
    session::TestAccess::link(*w->Session).DeviceId = 255;
    w->cbb_deviceid->setCurrentIndex(4);
    session::TestAccess::link(*w->Session).WatchdogCount = 9;
    w->Send_Data_toMCU(3);
    EXPECT_EQ(w->Session->link().WatchdogCount, 0)
        << "an unanswered broadcast write counts as activity";
    w->Send_Readcmd_tomcu(0, protocol::CmdMeter, 0);
    w->Send_Readcmd_tomcu(0, protocol::CmdSystemData, 0);
    session::TestAccess::link(*w->Session).UseSelectedIdOnce = true;
    w->Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
    w->Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
    ASSERT_EQ(w.sent.size(), 5u);
    const int ids[] = {255, 4, 255, 4, 255};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(w.sent[i].bytes[protocol::kOffDeviceId], ids[i]) << "frame " << i;
    EXPECT_FALSE(w->Session->link().UseSelectedIdOnce);
}

TEST(Senders, HeaderOfAGroupWrite) {
    Window w;
    const std::array<std::uint8_t, protocol::kGroupPayload> group{};
    const auto head = protocol::AddSendstrHead(
        protocol::Request::GroupWrite(2, protocol::CmdStoredGroup, 1, group));
    EXPECT_EQ(Hex(head), "A5 A5 A5 02 A1 01 29 00 02 80");
    const protocol::HidOutputReport report = protocol::ShortFrameReport(head);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[4], 2);
    EXPECT_TRUE(w.sent.empty()) << "a header alone is not sent";
}

} // namespace

// The device answers no write, so while blocks go out one a tick the watchdog is not starved
// of replies by them; but a read that is still unanswered when they go out keeps counting,
// and a device gone silent is noticed however busy the user is.
TEST(Watchdog, QueuedBlocksHideNoSilentDevice) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the meters answered" : "a meter request unanswered");
        Window w;
        apptest::OpenWithoutPort(*w.form);
        int lost = 0;
        QObject::connect(w->Session, &session::DeviceSession::linkLost, [&] { ++lost; });
        session::TestAccess::timer(*w->Session, "tmr_disconnect")
            ->start();                     // as Connect starts it; ticked by hand below
        w->Session->tmr_pulseframeTimer(); // nothing queued: the meters
        ASSERT_EQ(w.countSent(protocol::CmdMeter), 1);
        if (answered)
            apptest::Deliver(*w.form,
                             apptest::Reply(protocol::CmdMeter,
                                            std::vector<std::uint8_t>(protocol::kMeterPayload, 0)));
        // An edit every tick, and a watchdog tick (250 ms) for every pump tick (350 ms) and
        // more: 26 watchdog ticks with no reply.
        for (int k = 0; k < 13 && w->Session->link().LinkOpen; ++k) {
            session::TestAccess::pending(*w->Session).set(k % 10);
            w->Session->tmr_pulseframeTimer();
            for (int tick = 0; tick < 2 && w->Session->watchdogRunning(); ++tick)
                w->Session->tmr_disconnectTimer();
        }
        // The port closes after the close delay.
        apptest::WaitFor([&] { return w->Session->link().LinkOpen == answered; });
        EXPECT_EQ(w->Session->link().LinkOpen, answered);
        EXPECT_EQ(lost, answered ? 0 : 1);
        int blocks = 0;
        for (const auto& f : w.sent)
            blocks += f.bytes[protocol::kOffKind] == protocol::kKindWrite;
        EXPECT_GE(blocks, 6) << "blocks went out while the watchdog ran";
    }
}

// A save sends the blocks queued before it first, one a pump tick: all 75 of them keep it
// going for some 26 s. They are writes, never answered, so while a read is unanswered they
// are no sign of life either: a unit gone silent ends the link within the watchdog's 13
// ticks, in the middle of the save. One that answered takes the save's blocks meanwhile.
TEST(Watchdog, ASavesQueuedBlocksHideNoSilentDevice) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the meters answered" : "a meter request unanswered");
        Window w;
        apptest::OpenWithoutPort(*w.form);
        int lost = 0;
        int ticks = 0;
        std::optional<int> closedAt; // the watchdog tick that ended the link
        QObject::connect(w->Session, &session::DeviceSession::linkLost, [&] { ++lost; });
        QObject::connect(w->Session, &session::DeviceSession::linkClosing,
                         [&] { closedAt = ticks; });
        session::TestAccess::timer(*w->Session, "tmr_disconnect")
            ->start();                     // as Connect starts it; ticked by hand below
        w->Session->tmr_pulseframeTimer(); // nothing queued: the meters
        ASSERT_EQ(w.countSent(protocol::CmdMeter), 1);
        if (answered)
            apptest::Deliver(*w.form,
                             apptest::Reply(protocol::CmdMeter,
                                            std::vector<std::uint8_t>(protocol::kMeterPayload, 0)));
        for (int unit = 0; unit < model::kChannelBlockEnd; ++unit)
            session::TestAccess::pending(*w->Session).set(unit);
        std::array<std::uint8_t, model::kNameSize> name{};
        name.fill('A');
        ASSERT_TRUE(w->Session->queueSave(3, name));
        // A watchdog tick (250 ms) for every pump tick (350 ms) and more: 40 ticks in all.
        for (int k = 0; k < 20 && !closedAt; ++k) {
            w->Session->tmr_pulseframeTimer();
            for (int tick = 0; tick < 2 && !closedAt; ++tick) {
                ++ticks;
                w->Session->tmr_disconnectTimer();
            }
        }
        // The port closes after the close delay.
        apptest::WaitFor([&] { return w->Session->link().LinkOpen == answered; });
        EXPECT_EQ(w->Session->link().LinkOpen, answered);
        EXPECT_EQ(lost, answered ? 0 : 1);
        int blocks = 0;
        for (const auto& f : w.sent)
            blocks += f.bytes[protocol::kOffKind] == protocol::kKindWrite;
        if (answered) {
            EXPECT_FALSE(closedAt);
            EXPECT_EQ(blocks, 20) << "a block of the save every pump tick";
        } else {
            ASSERT_TRUE(closedAt) << "the save's blocks held the watchdog off";
            EXPECT_LE(*closedAt, 13);
            EXPECT_GE(blocks, 5) << "the save's blocks went out while the watchdog ran";
        }
        EXPECT_EQ(w.countSent(protocol::CmdPresetName), 0) << "the name goes after all 75 blocks";
    }
}
