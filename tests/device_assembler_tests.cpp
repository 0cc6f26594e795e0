/*
 * Feeds hex byte streams to a RequestAssembler and checks how it cuts them, in order, into sound
 * frames and skipped runs, and how many bytes it holds back while they might still begin or
 * complete a frame.
 */
#include "device_test_support.h"

#include "device/request_assembler.h"

#include <gtest/gtest.h>

using namespace device;
using namespace device_test;

namespace {

std::string describe(RequestAssembler& a) {
    std::string out;
    while (auto item = a.next()) {
        out += item->kind == RequestAssembler::Item::Frame ? "frame[" : "skip[";
        out += hex(item->bytes) + "] ";
    }
    return out;
}

} // namespace

TEST(DeviceRequestAssembler, SplitsAStreamIntoFramesAndSkippedRuns) {
    struct Case {
        const char* name;
        std::string input;
        std::string items;
        std::size_t leftOver;
    };
    // The checksum is the XOR of the bytes after the first three A5: A2 ^ A0 = 02, so 03 fails,
    // and id A5 turns it into A7.
    const Case cases[] = {
        {"one read", "A5 A5 A5 00 A2 00 A0 00 00 00 02 AA",
         "frame[A5 A5 A5 00 A2 00 A0 00 00 00 02 AA] ", 0},
        {"noise then a read", "01 02 A5 A5 A5 00 A2 00 A0 00 00 00 02 AA",
         "skip[01 02] frame[A5 A5 A5 00 A2 00 A0 00 00 00 02 AA] ", 0},
        {"a partial header at the end is kept", "07 A5 A5", "skip[07] ", 2},
        {"header only: wait for the rest", "A5 A5 A5 00 A1 00 28 00 02 80", "", 10},
        {"bad checksum: skipped up to the next header",
         "A5 A5 A5 00 A2 00 A0 00 00 00 03 AA A5 A5 A5 00 A2 00 A0 00 00 00 02 AA",
         "skip[A5 A5 A5 00 A2 00 A0 00 00 00 03 AA] "
         "frame[A5 A5 A5 00 A2 00 A0 00 00 00 02 AA] ",
         0},
        {"four A5: the frame starts at the second (id A5)", "A5 A5 A5 A5 A2 00 A0 00 00 00 A7 AA",
         "frame[A5 A5 A5 A5 A2 00 A0 00 00 00 A7 AA] ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestAssembler a;
        a.append(*protocol::FromHex(c.input));
        EXPECT_EQ(describe(a), c.items);
        // Checked after describe() has drained the assembler; before that the whole input would
        // still be in it.
        EXPECT_EQ(a.buffered(), c.leftOver);
    }
}
