/*
 * Checks the checksum and soundness tests on whole frames, and the building of reply frames. Hex
 * text is turned into bytes, run through FrameChecksum and FrameIsSound, and compared with the
 * value and verdict of its row. Replies from BuildReplyFrame are compared as text and must also
 * pass FrameIsSound, which ties the builder to the checker.
 */
#include "protocol/checksum.h"
#include "protocol/hex.h"
#include "protocol/reply_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace protocol;

namespace {

// Text that FromHex refuses becomes an empty vector, so a mistyped sound row fails instead of
// reading an empty optional.
std::vector<std::uint8_t> bytes(const char* spacedHex) {
    return FromHex(spacedHex).value_or(std::vector<std::uint8_t>{});
}

const char kIdentRequest[] = "A5 A5 A5 00 A2 00 A0 00 00 00 02 AA";
const char kIdentReply[] = "A5 A5 A5 00 52 00 A0 00 00 18 4C 55 4D 45 4E 4B 4F 52 41 20 56 32 2E "
                           "31 2E 30 20 20 20 20 20 20 20 20 E7 AA";

} // namespace

TEST(FrameCheck, ChecksumAndSoundness) {
    struct Row {
        const char* name;
        const char* frame;
        int checksum; // what the frame must carry; -1 where the frame is too broken to ask
        bool sound;
    };
    // The broken rows mostly differ from a good frame in one respect. A wrong start byte, end byte
    // or carried checksum leaves the computed 02 unchanged. With length 1 the sum is A2 ^ A0 ^ 01
    // = 03, which the frame does carry, so only its size makes it unsound.
    const Row rows[] = {
        {"identification request", kIdentRequest, 0x02, true},
        {"meter request to wire id 4", "A5 A5 A5 04 A2 00 2B 00 00 00 8D AA", 0x8D, true},
        {"block write", "A5 A5 A5 00 A1 00 00 02 00 08 01 02 03 04 05 06 07 08 A3 AA", 0xA3, true},
        {"identification reply", kIdentReply, 0xE7, true},
        {"carried checksum wrong", "A5 A5 A5 00 A2 00 A0 00 00 00 03 AA", 0x02, false},
        {"end byte wrong", "A5 A5 A5 00 A2 00 A0 00 00 00 02 AB", 0x02, false},
        {"header byte wrong", "A5 A4 A5 00 A2 00 A0 00 00 00 02 AA", 0x02, false},
        {"length promises a byte more", "A5 A5 A5 00 A2 00 A0 00 00 01 03 AA", 0x03, false},
        {"one byte short", "A5 A5 A5 00 A2 00 A0 00 00 00 02", -1, false},
        {"empty", "", -1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto frame = bytes(r.frame);
        if (r.checksum >= 0) {
            EXPECT_EQ(FrameChecksum(frame), r.checksum);
        }
        EXPECT_EQ(FrameIsSound(frame), r.sound);
    }
    const std::uint8_t some[] = {0x12, 0x34, 0x56};
    EXPECT_EQ(XorSum(some), 0x12 ^ 0x34 ^ 0x56);
    // The second argument is the sum so far: 12 ^ 34 = 26, then 26 ^ 56 = 70, the same as in one
    // pass.
    EXPECT_EQ(XorSum(std::span(some).last(1), XorSum(std::span(some).first(2))), XorSum(some))
        << "a sum built in pieces";
}

TEST(ReplyFrame, BuiltByteExact) {
    const std::string ident = "LUMENKORA V2.1.0        ";
    struct Row {
        const char* name;
        std::uint8_t deviceId, index, command, subIndex;
        std::vector<std::uint8_t> payload;
        const char* head; // the ten header bytes
        const char* tail; // checksum and end byte
    };
    // The 400 equal bytes of the names row cancel in pairs, leaving 52 ^ 26 ^ 01 ^ 90 = E5, where
    // 01 90 is the length 400.
    const Row rows[] = {
        {"identification",
         0,
         0,
         0xA0,
         0,
         {ident.begin(), ident.end()},
         "A5 A5 A5 00 52 00 A0 00 00 18",
         "E7 AA"},
        {"meters at 40 degrees", 0, 0, 0x2B, 0, bytes("00 00 0A 43 00 00 00 00"),
         "A5 A5 A5 00 52 00 2B 00 00 08", "38 AA"},
        {"names: length above 255", 0, 0, 0x26, 0, std::vector<std::uint8_t>(400, ' '),
         "A5 A5 A5 00 52 00 26 00 01 90", "E5 AA"},
        {"index and sub-index echoed, no payload",
         0x10,
         3,
         0x28,
         9,
         {},
         "A5 A5 A5 10 52 03 28 09 00 00",
         "60 AA"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = BuildReplyFrame(r.deviceId, r.index, r.command, r.subIndex, r.payload);
        std::string expected = r.head;
        // Without payload the tail follows the head directly; adding the separator anyway would
        // leave two spaces in the expected text.
        if (!r.payload.empty()) {
            expected += ' ';
            expected += ToSpacedHex(r.payload);
        }
        expected += ' ';
        expected += r.tail;
        EXPECT_EQ(ToSpacedHex(got), expected);
        EXPECT_TRUE(FrameIsSound(got));
    }
}
