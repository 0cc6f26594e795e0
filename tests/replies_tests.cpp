// Each reply decoded once into a value: what every decoder takes from its frame, that a frame
// too short for it gives nothing, and that a group keeps every byte a preset file holds.
#include "protocol/replies.h"
#include "protocol/reply_frame.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The value wraps at 256, so byte i holds (from + i) mod 256 and tells where it came from: a
// decoder that reads at a wrong offset yields a wrong number.
Bytes Counting(std::size_t n, std::uint8_t from = 0) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

TEST(Replies, EachDecoderTakesItsPayload) {
    const auto names = protocol::DecodeNames(
        protocol::BuildReplyFrame(0, 0, protocol::CmdPresetNames, 0, Counting(400)));
    // An ASSERT, because the lines below dereference the optional and must not run when it is
    // empty.
    ASSERT_TRUE(names);
    EXPECT_EQ(names->name(1)[0], 0);
    EXPECT_EQ(names->name(2)[0], 20) << "group g from byte 20 (g - 1)";
    // Byte 19 of the twentieth name is payload byte 20 * 19 + 19 = 399, the last one, which
    // Counting filled with 143.
    EXPECT_EQ(names->name(20)[19], 399 % 256);

    const auto system = protocol::DecodeSystemData(
        protocol::BuildReplyFrame(4, 0, protocol::CmdSystemData, 0, Counting(60, 1)));
    ASSERT_TRUE(system) << "a longer reply is taken, its first 48 bytes";
    EXPECT_EQ(system->bytes[0], 1);
    // Counting started at 1, so payload byte i holds i + 1 and byte 47 holds 48; the 12 bytes
    // after it are dropped.
    EXPECT_EQ(system->bytes[47], 48);

    // Bytes 2 and 3 make the reading, 0x01 * 256 + 0x2C = 300, and bytes 5 to 7 the three values.
    // Byte 6 stays 0, so the middle value must come out as 0.
    Bytes meter(8, 0);
    meter[2] = 0x01;
    meter[3] = 0x2C;
    meter[4] = 6;
    meter[5] = 7;
    meter[7] = 9;
    const auto m =
        protocol::DecodeMeter(protocol::BuildReplyFrame(0, 0, protocol::CmdMeter, 0, meter));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->reading, 300) << "high byte first";
    EXPECT_EQ(m->attenuation, 6);
    EXPECT_EQ(m->values, (std::array<int, 3>{7, 0, 9}));

    const std::string ident(protocol::kIdentification, protocol::kVersionPayload);
    const auto id = protocol::DecodeIdentification(protocol::BuildReplyFrame(
        0, 0, protocol::CmdVersion, 0, Bytes(ident.begin(), ident.end())));
    ASSERT_TRUE(id);
    EXPECT_TRUE(protocol::IsOurIdentification(*id));
    // Padded to the 24 characters of a version payload, so the refusal comes from the text and not
    // from its length.
    EXPECT_FALSE(protocol::IsOurIdentification("LUMENKORA V2.0.0        "));
}

TEST(Replies, AFrameTooShortGivesNothing) {
    struct Case {
        std::uint8_t command;
        std::size_t payload;
        // A plain function pointer is enough because the lambdas capture nothing; they reduce each
        // decoder's own optional type to a bool, so all fit one table.
        bool (*decodes)(std::span<const std::uint8_t>);
    };
    const Case cases[] = {
        {protocol::CmdPresetNames, 400,
         [](std::span<const std::uint8_t> f) { return protocol::DecodeNames(f).has_value(); }},
        {protocol::CmdSystemData, 48,
         [](std::span<const std::uint8_t> f) { return protocol::DecodeSystemData(f).has_value(); }},
        {protocol::CmdMeter, 8,
         [](std::span<const std::uint8_t> f) { return protocol::DecodeMeter(f).has_value(); }},
        {protocol::CmdVersion, 24,
         [](std::span<const std::uint8_t> f) {
             return protocol::DecodeIdentification(f).has_value();
         }},
        {protocol::CmdGroup, 640,
         [](std::span<const std::uint8_t> f) { return protocol::DecodeGroup(f).has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        EXPECT_TRUE(c.decodes(protocol::BuildReplyFrame(0, 0, c.command, 0, Bytes(c.payload, 1))));
        // One payload byte less is the nearest miss: system data decodes from 48 bytes and not
        // from 47.
        EXPECT_FALSE(
            c.decodes(protocol::BuildReplyFrame(0, 0, c.command, 0, Bytes(c.payload - 1, 1))));
    }
}

// The file keeps the first 652 bytes of the frame as it came: head, group, and the two bytes
// after the group, which for a longer reply are payload rather than checksum and end byte.
TEST(Replies, AGroupKeepsTheBytesOfItsRecord) {
    for (const std::size_t payload : {std::size_t{640}, std::size_t{650}}) {
        SCOPED_TRACE(payload);
        const Bytes frame =
            protocol::BuildReplyFrame(7, 12, protocol::CmdStoredGroup, 3, Counting(payload, 5));
        const auto g = protocol::DecodeGroup(frame);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->deviceId, 7);
        EXPECT_EQ(g->index, 12);
        EXPECT_EQ(g->length, payload);
        EXPECT_EQ(g->image.bytes[0], 5);
        const auto record = g->record();
        // For the 650-byte payload the record ends with payload bytes 640 and 641, which hold 133
        // and 134.
        EXPECT_TRUE(std::equal(record.begin(), record.end(), frame.begin()));
    }
}

} // namespace
