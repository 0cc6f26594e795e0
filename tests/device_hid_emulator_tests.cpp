// The emulator's HID interface on its own: which output reports it takes.
#include "device/hid_emulator.h"
#include "device_test_support.h"

#include <gtest/gtest.h>

using namespace device_test;

TEST(HidEmulator, TakesOutputReportsOnly) {
    const auto version = protocol::ShortFrameReport(readRequest(0, protocol::CmdVersion));
    struct Case {
        const char* what;
        Bytes report;
        // Whether write() accepts the report, which says nothing about an answer: the request for
        // wire id 5 is taken, yet brings no reply.
        bool taken;
        int replyReports;
    };
    // Report id 0 followed by 64 bytes of filler: the id alone gets it accepted.
    Bytes noise(65, 0x33);
    noise[0] = 0;
    const auto elsewhere = protocol::ShortFrameReport(readRequest(5, protocol::CmdVersion));
    Bytes otherId(version.begin(), version.end());
    otherId[0] = 1;
    const Case cases[] = {
        {"a request", Bytes(version.begin(), version.end()), true, 2},
        {"no report id", Bytes(version.begin() + 1, version.end()), false, 0},
        {"another report id", otherId, false, 0},
        {"no frame in it", noise, true, 0},
        {"another device's request", Bytes(elsewhere.begin(), elsewhere.end()), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new emulator per case, so that unread replies cannot leak into the next count.
        device::HidEmulator emulator;
        EXPECT_EQ(emulator.write(c.report), c.taken);
        int reports = 0;
        // A zero wait ends the loop as soon as no further report is ready.
        while (emulator.read(0ms))
            ++reports;
        EXPECT_EQ(reports, c.replyReports);
    }
}

// A reader of a connection that has ended takes no report, even one waiting for it: the
// handle opened after it gets every report of its own request.
TEST(HidEmulator, AReaderOfAnEndedConnectionLeavesTheReportsToTheNextOne) {
    const auto version = protocol::ShortFrameReport(readRequest(0, protocol::CmdVersion));
    device::HidEmulator emulator;
    ASSERT_TRUE(emulator.write(Bytes(version.begin(), version.end())));
    EXPECT_FALSE(emulator.read(0ms, [] { return false; }));
    int reports = 0;
    while (emulator.read(0ms, [] { return true; }))
        ++reports;
    EXPECT_EQ(reports, 2);
}
