/*
 * Checks the path a reply takes from raw bytes to a handler: deliveries are collected until they
 * hold a whole frame, the frame is matched to a table entry by its command, and its payload is
 * measured against what that entry needs. The last test judges the bytes heard after an id was
 * probed. reply() builds the frames, and Receiver keeps undecided bytes between deliveries, so a
 * test can cut or join frames freely. Assembling and judging a probe treat leading noise
 * differently, so their expectations differ.
 */
#include "protocol/assembly.h"
#include "protocol/checksum.h"
#include "protocol/hex.h"

#include <gtest/gtest.h>

using namespace protocol;

namespace {

// A frame is ten header bytes, the payload, a checksum and an end byte, so its size is
// payloadLength + 12: 20 bytes for a payload of 8. The length goes high byte first; 640 is stored
// as 02 80.
std::vector<std::uint8_t> reply(std::uint8_t command, std::size_t payloadLength,
                                std::uint8_t marker = kReplyMarker, std::uint8_t end = kEndByte,
                                std::uint8_t index = 0) {
    std::vector<std::uint8_t> f{0xA5,
                                0xA5,
                                0xA5,
                                0x00,
                                marker,
                                index,
                                command,
                                0x00,
                                static_cast<std::uint8_t>(payloadLength >> 8),
                                static_cast<std::uint8_t>(payloadLength & 0xFF)};
    // Steps of 13 keep neighbouring bytes different, so the payload holds no run of three 0xA5
    // that could pass for a header. A single one does occur at i = 52: 52 * 13 + 1 = 677, which
    // the cast turns into 0xA5.
    for (std::size_t i = 0; i < payloadLength; ++i)
        f.push_back(static_cast<std::uint8_t>(i * 13 + 1));
    f.push_back(0); // the checksum, once the frame is whole
    f.push_back(end);
    // Summed with its own byte still 0 and the end byte already in place, so FrameChecksum sees a
    // frame of its final size.
    f[f.size() - 2] = FrameChecksum(f);
    return f;
}

// The receiving side as the window runs it: append a delivery, assemble once.
struct Receiver {
    std::vector<std::uint8_t> rx;
    std::vector<std::vector<std::uint8_t>> dispatched;
    int complete = 0;
    int dropped = 0;

    // Incomplete has no branch: the bytes stay in rx and the next chunk is appended to them. Both
    // other outcomes empty rx, so whatever stood behind a complete frame goes with it.
    void deliver(std::span<const std::uint8_t> chunk) {
        rx.insert(rx.end(), chunk.begin(), chunk.end());
        const Assembly a = AssembleReply(rx);
        if (a.status == Assembly::Dropped) {
            ++dropped;
            rx.clear();
        } else if (a.status == Assembly::Complete) {
            // Counts frames with a wrong marker or end byte too; they are used up without being
            // dispatched, so complete can exceed dispatched.size().
            ++complete;
            if (a.dispatch)
                dispatched.emplace_back(a.frame.begin(), a.frame.end());
            rx.clear();
        }
    }
};

} // namespace

TEST(Assembly, SplitAtEveryOffsetIsDispatchedOnceWhenComplete) {
    for (std::size_t len : {std::size_t{8}, std::size_t{24}, std::size_t{640}}) {
        const auto frame = reply(CmdMeter, len);
        // Neither part is ever empty. Cuts below 10 split the header itself, and cut 9 parts the
        // two length bytes, when the payload's size cannot be known yet.
        for (std::size_t cut = 1; cut < frame.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "payload " << len << " cut " << cut);
            Receiver r;
            r.deliver(std::span(frame).first(cut));
            EXPECT_TRUE(r.dispatched.empty());
            EXPECT_EQ(r.rx.size(), cut); // kept for the next delivery
            r.deliver(std::span(frame).subspan(cut));
            ASSERT_EQ(r.dispatched.size(), 1u);
            EXPECT_EQ(ToSpacedHex(r.dispatched[0]), ToSpacedHex(frame));
            EXPECT_EQ(r.dropped, 0);
        }
    }
}

// Of the 36 deliveries the first 35 must leave the buffer waiting; a complete count of 1 shows
// that no shorter prefix was taken for a frame.
TEST(Assembly, OneByteAtATime) {
    const auto frame = reply(CmdVersion, 24);
    Receiver r;
    for (auto b : frame)
        r.deliver(std::span(&b, 1));
    EXPECT_EQ(r.dispatched.size(), 1u);
    EXPECT_EQ(r.complete, 1);
    EXPECT_TRUE(r.rx.empty());
}

TEST(Assembly, TwoFramesInOneChunkKeepOnlyTheFirst) {
    auto chunk = reply(CmdMeter, 8);
    const auto second = reply(CmdVersion, 24);
    chunk.insert(chunk.end(), second.begin(), second.end());
    Receiver r;
    r.deliver(chunk);
    ASSERT_EQ(r.dispatched.size(), 1u);
    EXPECT_EQ(r.dispatched[0][kOffCommand], CmdMeter);
    EXPECT_EQ(r.dispatched[0].size(), 20u); // the frame alone, not what followed it
    EXPECT_TRUE(r.rx.empty());
}

TEST(Assembly, LengthRules) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Assembly::Status status;
        bool dispatch;
    };
    auto badChecksum = reply(CmdMeter, 8);
    // Offset 18 is the checksum, behind 10 header bytes and 8 of payload. Its row still expects
    // dispatch: a mismatch does not hold a frame back at this stage.
    badChecksum[18] ^= 0xFF;
    auto headerInPayload = reply(CmdGroup, 640);
    headerInPayload[10] = headerInPayload[11] = headerInPayload[12] = 0xA5;
    auto noise = reply(CmdMeter, 8);
    noise.insert(noise.begin(), 0x3C);
    // tooLong and atLimit both start with the same whole 652-byte frame, so only the total
    // decides: 1001 bytes are dropped, while 1000 are assembled and the 348 zeros behind the frame
    // ignored.
    std::vector<std::uint8_t> tooLong = reply(CmdGroup, 640);
    tooLong.resize(1001, 0xA5);
    auto oneShort = reply(CmdGroup, 640);
    oneShort.pop_back();
    std::vector<std::uint8_t> atLimit = reply(CmdGroup, 640);
    atLimit.resize(1000, 0x00);

    // Complete without dispatch means that the announced length has arrived but the marker or the
    // end byte is wrong. Two 0xA5 can still grow into a header and wait; A5 A5 5A cannot and is
    // dropped at once.
    const Row rows[] = {
        {"zero-length payload", reply(CmdVersion, 0), Assembly::Complete, true},
        {"zero-length one byte short",
         {0xA5, 0xA5, 0xA5, 0, 0x52, 0, 0xA0, 0, 0, 0, 0x02},
         Assembly::Incomplete,
         false},
        {"640-byte payload", reply(CmdGroup, 640), Assembly::Complete, true},
        {"640-byte one short", oneShort, Assembly::Incomplete, false},
        {"1001 bytes", tooLong, Assembly::Dropped, false},
        {"1000 bytes holding a frame", atLimit, Assembly::Complete, true},
        {"wrong end byte", reply(CmdMeter, 8, kReplyMarker, 0xAB), Assembly::Complete, false},
        {"wrong marker", reply(CmdMeter, 8, kKindRead), Assembly::Complete, false},
        {"wrong checksum", badChecksum, Assembly::Complete, true},
        {"header inside the payload", headerInPayload, Assembly::Complete, true},
        {"noise before the header", noise, Assembly::Dropped, false},
        {"header prefix only", {0xA5, 0xA5}, Assembly::Incomplete, false},
        {"broken header", {0xA5, 0xA5, 0x5A, 0, 0x52}, Assembly::Dropped, false},
        {"empty", {}, Assembly::Incomplete, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Assembly a = AssembleReply(row.bytes);
        EXPECT_EQ(a.status, row.status);
        EXPECT_EQ(a.dispatch, row.dispatch);
        // The length comes from the header, so this fails if bytes behind the frame are taken in.
        // In the 1000-byte row the frame must be 640 + 12 = 652 bytes.
        if (a.status == Assembly::Complete) {
            EXPECT_EQ(a.frame.size(), static_cast<std::size_t>(a.header.length) + 12);
        }
    }
}

TEST(Assembly, HeaderFieldsAndWrongEndClearsTheMarker) {
    const auto ok = reply(CmdStoredGroup, 640, kReplyMarker, kEndByte, 7);
    Assembly a = AssembleReply(ok);
    EXPECT_EQ(a.header.marker, 0x52);
    EXPECT_EQ(a.header.index, 7);
    EXPECT_EQ(a.header.command, CmdStoredGroup);
    EXPECT_EQ(a.header.length, 640);
    EXPECT_EQ(a.header.endByte, 0xAA);
    EXPECT_EQ(Payload(a.frame).size(), 640u);
    EXPECT_EQ(Payload(a.frame)[0], ok[10]);

    // The end byte is reported as received, but the marker reads 0 although the frame carried
    // kReplyMarker, so a check of the marker alone also turns the frame away.
    const auto bad = reply(CmdMeter, 8, kReplyMarker, 0x00);
    a = AssembleReply(bad);
    EXPECT_EQ(a.header.marker, 0);
    EXPECT_EQ(a.header.endByte, 0);
}

// 0x00 cannot begin a header, so the noise is gone before the frame arrives. In one delivery the
// two would be dropped together, as the noise row of LengthRules shows.
TEST(Assembly, NoiseThenAFrameInTheNextDelivery) {
    Receiver r;
    const std::vector<std::uint8_t> noise{0x00, 0xFF, 0x12};
    r.deliver(noise);
    EXPECT_EQ(r.dropped, 1);
    EXPECT_TRUE(r.rx.empty());
    r.deliver(reply(CmdMeter, 8));
    EXPECT_EQ(r.dispatched.size(), 1u);
}

TEST(Dispatch, TableByCommand) {
    struct Row {
        int command;
        ReplyHandler handler;
        int length;
    };
    const Row rows[] = {
        {0x22, ReplyHandler::SystemData, 48}, {0x26, ReplyHandler::PresetNames, 400},
        {0x28, ReplyHandler::OneGroup, 640},  {0x29, ReplyHandler::StoredGroup, 640},
        {0x2B, ReplyHandler::Meter, 8},       {0xA0, ReplyHandler::Version, 24},
    };
    for (const auto& r : rows) {
        const DispatchEntry* e = FindDispatch(r.command);
        ASSERT_NE(e, nullptr) << r.command;
        EXPECT_EQ(e->handler, r.handler);
        EXPECT_EQ(e->payloadLength, r.length);
    }
    for (int cmd : {0x00, 0x21, 0x27, 0xA1, 0xFF})
        EXPECT_EQ(FindDispatch(cmd), nullptr) << cmd;
}

TEST(Dispatch, EveryHandlerTakesOnlyAFrameHoldingItsWholePayload) {
    for (const DispatchEntry& e : DispatchTable) {
        struct Row {
            const char* name;
            std::vector<std::uint8_t> bytes;
            bool handled;
        };
        // The least a handler accepts, not an exact size: n + 1 passes. It must be at least 1, or
        // the unsigned n - 1 below wraps round.
        const std::size_t n = e.payloadLength;
        // The delivery holds enough bytes, but the last ones belong to the next frame. For a meter
        // reply that is 19 + 20 = 39 bytes with only 7 of payload declared; accepting it would let
        // the handler read into its neighbour.
        auto withTail = reply(e.command, n - 1);
        const auto next = reply(CmdMeter, 8);
        withTail.insert(withTail.end(), next.begin(), next.end());
        const Row rows[] = {
            {"its length", reply(e.command, n), true},
            {"one byte longer", reply(e.command, n + 1), true},
            {"one byte short", reply(e.command, n - 1), false},
            {"empty payload", reply(e.command, 0), false},
            {"one short, a frame behind it", withTail, false},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << e.name << ": " << row.name);
            const Assembly a = AssembleReply(row.bytes);
            ASSERT_EQ(a.status, Assembly::Complete);
            EXPECT_EQ(LongEnoughFor(e, a.frame), row.handled);
            if (row.handled) {
                EXPECT_GE(Payload(a.frame).size(), n);
            }
        }
    }
}

// What the bytes after a probe of id 7 say: any whole frame with the id means taken, whatever
// it carries; bytes that are no whole frame leave it undecided.
TEST(Probe, AWholeFrameWithTheIdIsTakenAndSpoiltBytesDecideNothing) {
    auto withId = [](std::vector<std::uint8_t> f, std::uint8_t id) {
        f[kOffDeviceId] = id;
        return f;
    };
    auto cat = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto meter7 = withId(reply(CmdMeter, 8), 7);
    auto badSum7 = meter7;
    badSum7[badSum7.size() - 2] ^= 0xFF;
    const auto wrongEnd7 = withId(reply(CmdMeter, 8, kReplyMarker, 0x00), 7);
    // Four bytes of payload where the version handler needs 24: the id counts as taken even when
    // no handler would accept the frame.
    const auto version7 = withId(reply(CmdVersion, 4), 7);
    const auto meter3 = withId(reply(CmdMeter, 8), 3);
    // The lone 0xA5 must not upset the search for the header behind it. Noise in front is skipped
    // here, whereas AssembleReply drops the whole buffer.
    const std::vector<std::uint8_t> noise{0x13, 0xA5, 0x77};
    // Lacks the last payload byte, the checksum and the end byte: 17 of 20 bytes.
    const std::vector<std::uint8_t> cut(meter7.begin(), meter7.end() - 3);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> heard;
        ProbeHeard judged;
    } const cases[] = {
        {"silence", {}, ProbeHeard::Nothing},
        {"the reply", meter7, ProbeHeard::Id},
        {"a wrong checksum", badSum7, ProbeHeard::Id},
        {"a wrong end byte", wrongEnd7, ProbeHeard::Id},
        {"another command", version7, ProbeHeard::Id},
        {"noise before the reply", cat(noise, meter7), ProbeHeard::Id},
        {"another id's frame", meter3, ProbeHeard::OtherFrames},
        {"a frame cut short", cut, ProbeHeard::Garbled},
        {"noise alone", noise, ProbeHeard::Garbled},
        {"another id's frame, then noise", cat(meter3, noise), ProbeHeard::Garbled},
    };
    // Garbled outranks OtherFrames, because noise after id 3's frame could still be a spoilt
    // answer from id 7. A whole frame with the id outranks noise.
    for (const Case& c : cases)
        EXPECT_EQ(JudgeProbe(c.heard, 7), c.judged) << c.name;
}
