// Requests as the window builds them: wire bytes per operation.
#include "window_fixture.h"

#include <QComboBox>

#include <gtest/gtest.h>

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
             w.Link.DeviceId = 4;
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
        w->Link.LinkOpen = true;
        c.send(*w.form);
        if (c.hex == nullptr) {
            EXPECT_TRUE(w.sent.empty());
            continue;
        }
        ASSERT_EQ(w.sent.size(), 1u);
        EXPECT_EQ(Hex(w.sent[0].bytes), c.hex);
    }
}

TEST(Senders, SystemBlockChangesTheWireId) {
    Window w;
    w->Link.LinkOpen = true;
    w->SystemDataArrived = true; // this connection's device-wide bytes are in
    w->SystemData.bytes[3] = 9;
    w->Send_Data_toMCU(79);
    ASSERT_EQ(w.sent.size(), 1u);
    EXPECT_EQ(w.sent[0].bytes[protocol::kOffCommand], protocol::CmdSystemBlock);
    EXPECT_EQ(w.sent[0].bytes[protocol::kOffPayload + 3], 9);
    EXPECT_EQ(w->Link.DeviceId, 8);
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
        Window w;
        w->Link.LinkOpen = true;
        w->Link.DeviceId = c.broadcast ? 255 : 3;
        w->Link.BroadcastMode = c.broadcast;
        w->SystemDataArrived = c.arrived;
        w->SystemData.bytes[3] = static_cast<std::uint8_t>(c.id);
        w->SystemData.bytes[7] = static_cast<std::uint8_t>(c.threshold);
        w->Send_Data_toMCU(79);
        EXPECT_TRUE(w.sent.empty());
        EXPECT_EQ(w->Link.DeviceId, c.broadcast ? 255 : 3);
    }
}

TEST(Senders, BroadcastAddressing) {
    Window w;
    w->Link.LinkOpen = true;
    w->Link.BroadcastMode = true;
    w->Link.DeviceId = 255;
    w->cbb_deviceid->setCurrentIndex(4);
    w->Link.WatchdogCount = 9;
    w->Send_Data_toMCU(3);
    EXPECT_EQ(w->Link.WatchdogCount, 0) << "an unanswered broadcast write counts as activity";
    w->Send_Readcmd_tomcu(0, protocol::CmdMeter, 0);
    w->Send_Readcmd_tomcu(0, protocol::CmdSystemData, 0);
    w->Link.UseSelectedIdOnce = true;
    w->Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
    w->Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
    ASSERT_EQ(w.sent.size(), 5u);
    const int ids[] = {255, 4, 255, 4, 255};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(w.sent[i].bytes[protocol::kOffDeviceId], ids[i]) << "frame " << i;
    EXPECT_FALSE(w->Link.UseSelectedIdOnce);
}

TEST(Senders, HeaderIsLeftInTheEncoder) {
    Window w;
    w->Link.DeviceId = 2;
    w->AddSendstrHead(protocol::kKindWrite, 1, protocol::CmdStoredGroup, 0, 640);
    EXPECT_EQ(Hex(w->Encoder.TxFrameText), "A5 A5 A5 02 A1 01 29 00 02 80");
    EXPECT_EQ(w->Encoder.TxBuffer[0], 0);
    EXPECT_EQ(w->Encoder.TxBuffer[4], 2);
    EXPECT_TRUE(w.sent.empty()) << "a header alone is not sent";
}

} // namespace
