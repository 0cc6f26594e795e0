/*
 * Sends raw request bytes into a DeviceBus and checks both the reply bytes that come out and the
 * state left in the devices. Where time does not matter, roundTrip() does the whole exchange; the
 * timing cases call receive() with a simulated time and then takeDue(), which hands out the bytes
 * due by then. Devices are set up by user id, while frames carry a wire id that is one lower, and
 * 255 addresses every device. A reply is ten header bytes, the payload, a checksum and AA, so its
 * size is the payload plus 12.
 */
#include "device_test_support.h"

#include "device/device_bus.h"
#include "model/block_map.h"
#include "model/defaults.h"
#include "protocol/checksum.h"
#include "protocol/frame.h"
#include "protocol/reply_frame.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace device;
using namespace device_test;

namespace {

// The state an untouched device must still show, in its working group and its stored groups alike,
// so tests compare whole images against it.
model::GroupImage factoryImage() {
    model::GroupImage g;
    model::Init_value(g);
    return g;
}

// The spans may view temporaries such as readRequest() results: those live until the end of the
// calling expression, and the bytes are copied here.
Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes all;
    for (auto p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// value() throws on a malformed literal, so a typing slip fails the test instead of sending wrong
// bytes.
Bytes fromHex(std::string_view text) {
    return protocol::FromHex(text).value();
}

// A pattern that differs in every byte, so a block landing one slot off is seen.
std::array<std::uint8_t, 8> pattern(int seed) {
    std::array<std::uint8_t, 8> b{};
    // Seed 1 gives 9 to 16 and seed 2 gives 17 to 24: neighbouring seeds share no value.
    for (int i = 0; i < 8; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed * 8 + i + 1);
    return b;
}

} // namespace

// Every read of a factory device with id 1 (wire id 0). The checksums were worked out by hand
// from the frame rule, not by the emulator's own code.
TEST(DeviceBusReplies, GoldenRepliesForEveryRead) {
    const Bytes spaces400(400, ' ');
    Bytes system(48, 0);
    system[3] = 1; // id
    system[7] = 5; // threshold 60 degrees
    const auto image = factoryImage();
    const Bytes imageBytes(image.bytes.begin(), image.bytes.end());

    struct Case {
        const char* name;
        Bytes request;
        const char* head; // the ten header bytes
        Bytes payload;
        const char* tail; // checksum and end byte
    };
    // The checksum is the XOR of everything between the three A5 and itself. For the names reply
    // that is 52 ^ 26 ^ 01 ^ 90 = E5, because an even number of equal blanks cancels out. The
    // recall differs from the plain working-group read by its group number alone: EC ^ 03 = EF.
    const Case cases[] = {
        {"identification", fromHex("A5 A5 A5 00 A2 00 A0 00 00 00 02 AA"),
         "A5 A5 A5 00 52 00 A0 00 00 18",
         fromHex("4C 55 4D 45 4E 4B 4F 52 41 20 56 32 2E 31 2E 30 20 20 20 20 20 20 20 20"),
         "E7 AA"},
        {"names", readRequest(0, 0x26), "A5 A5 A5 00 52 00 26 00 01 90", spaces400, "E5 AA"},
        {"system data", readRequest(0, 0x22), "A5 A5 A5 00 52 00 22 00 00 30", system, "44 AA"},
        {"working group", readRequest(0, 0x28), "A5 A5 A5 00 52 00 28 00 02 80", imageBytes,
         "EC AA"},
        {"recall of group 3", fromHex("A5 A5 A5 00 A2 03 28 00 00 00 89 AA"),
         "A5 A5 A5 00 52 03 28 00 02 80", imageBytes, "EF AA"},
        {"stored group 7", readRequest(0, 0x29, 7), "A5 A5 A5 00 52 07 29 00 02 80", imageBytes,
         "EA AA"},
        {"meters at 40 degrees", readRequest(0, 0x2B), "A5 A5 A5 00 52 00 2B 00 00 08",
         fromHex("00 00 0A 43 00 00 00 00"), "38 AA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A recall changes device state, so a shared bus would let one case alter the replies of
        // the next.
        DeviceBus bus(factoryBus());
        bus.devices()[0].meter.fixedCelsius = 40.0;
        const Bytes expected = concat({fromHex(c.head), c.payload, fromHex(c.tail)});
        const Bytes got = roundTrip(bus, c.request);
        EXPECT_EQ(hex(got), hex(expected));
    }
}

// User id 17 answers as wire id 16, hex 10. The size is 10 header bytes, 24 of identification and
// 2 of tail.
TEST(DeviceBusReplies, ReplyCarriesTheAnsweringDevicesWireIdAndEchoesSubIndex) {
    DeviceBus bus(factoryBus({17}));
    // An odd sub-index is echoed, not interpreted.
    const Bytes got = roundTrip(bus, protocol::Encode(protocol::Request::Read(16, 0xA0, 0, 9)));
    ASSERT_EQ(got.size(), 36u);
    EXPECT_EQ(hex(std::span(got).first(10)), "A5 A5 A5 10 52 00 A0 09 00 18");
    EXPECT_TRUE(protocol::FrameIsSound(got)) << hex(got);
}

// Groups run from 1 to 20. Group 0 is refused for command 29 but not for command 28, where it
// means a plain read of the working group.
TEST(DeviceBusReplies, UnknownReadsAndOutOfRangeGroupsGetNoReply) {
    const std::pair<const char*, Bytes> cases[] = {
        {"unknown command", readRequest(0, 0x55)},
        {"stored group 0", readRequest(0, 0x29, 0)},
        {"stored group 21", readRequest(0, 0x29, 21)},
        {"recall of group 21", readRequest(0, 0x28, 21)},
    };
    for (const auto& [name, request] : cases) {
        SCOPED_TRACE(name);
        DeviceBus bus(factoryBus());
        const auto before = bus.devices()[0].working;
        EXPECT_EQ(hex(roundTrip(bus, request)), "");
        EXPECT_EQ(bus.devices()[0].working, before);
    }
}

TEST(DeviceBusWrites, BlockWritesLandInTheirChannelAndSlot) {
    for (int channel = 0; channel < model::kChannelCount; ++channel) {
        for (int slot = 0; slot < model::ChannelBlockCount(channel); ++slot) {
            SCOPED_TRACE("channel " + std::to_string(channel) + " slot " + std::to_string(slot));
            DeviceBus bus(factoryBus());
            // A copy of the whole image, changed in one block below, so the final comparison also
            // catches a byte written anywhere else.
            auto expected = bus.devices()[0].working;
            const auto block = pattern(slot + 1);
            const int n = model::ChannelBase(channel) + slot;
            std::copy(block.begin(), block.end(), expected.block(n).begin());
            const Bytes reply = roundTrip(bus, blockWrite(0, static_cast<std::uint8_t>(channel),
                                                          static_cast<std::uint8_t>(slot), block));
            EXPECT_TRUE(reply.empty()) << "block writes are never acknowledged";
            EXPECT_EQ(bus.devices()[0].working, expected);
        }
    }
}

TEST(DeviceBusWrites, BlockWriteBeyondTheChannelChangesNothing) {
    // Slots are bounded by their own channel: the channel's base plus a slot that is too large can
    // still be a valid block number of the image.
    for (auto [channel, slot] : {std::pair{0, 18}, std::pair{1, 19}, std::pair{3, 200}}) {
        SCOPED_TRACE("channel " + std::to_string(channel) + " slot " + std::to_string(slot));
        DeviceBus bus(factoryBus());
        const auto before = bus.devices()[0].working;
        roundTrip(bus, blockWrite(0, static_cast<std::uint8_t>(channel),
                                  static_cast<std::uint8_t>(slot), pattern(3)));
        EXPECT_EQ(bus.devices()[0].working, before);
    }
}

TEST(DeviceBusWrites, GroupWritesReplaceWorkingOrStoredGroup) {
    std::array<std::uint8_t, 640> image{};
    // Counts 0 to 255 and wraps, twice in full and then 128 more, so a payload shifted by one byte
    // would not compare equal.
    std::iota(image.begin(), image.end(), std::uint8_t{0});

    DeviceBus bus(factoryBus());
    Device& dev = bus.devices()[0];
    const auto factory = factoryImage();

    roundTrip(bus, groupWrite(0, 0x29, 12, image).whole());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), dev.storedGroup(12).bytes.begin()));
    EXPECT_EQ(dev.working, factory);
    EXPECT_EQ(dev.storedGroup(11), factory);

    roundTrip(bus, groupWrite(0, 0x28, 0, image).whole());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), dev.working.bytes.begin()));

    // The stored group reads back exactly as written.
    const Bytes reply = roundTrip(bus, readRequest(0, 0x29, 12));
    ASSERT_EQ(reply.size(), 652u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), reply.begin() + 10));
}

TEST(DeviceBusWrites, GroupWriteInTwoPiecesSeparatedInTime) {
    std::array<std::uint8_t, 640> image{};
    image.fill(0x33);
    DeviceBus bus(factoryBus());
    // head is the ten header bytes, body the rest of the frame. The bus has to hold the unfinished
    // frame over the two-second gap rather than drop it or apply part of it.
    const auto w = groupWrite(0, 0x28, 0, image);
    bus.receive(w.head, SimTime{0});
    EXPECT_NE(bus.devices()[0].working.bytes[0], 0x33) << "applied before the payload came";
    bus.receive(w.body, SimTime{std::chrono::seconds(2)});
    EXPECT_EQ(bus.devices()[0].working.bytes[639], 0x33);
    EXPECT_TRUE(bus.idle());
}

TEST(DeviceBusAddressing, BroadcastReachesEveryDeviceAndNoneAnswers) {
    DeviceBus bus(factoryBus({1, 2, 17}));
    const auto block = pattern(5);
    // The recall has to come first. It replaces the working group, so after the block write it
    // would wipe the block checked below.
    EXPECT_TRUE(roundTrip(bus, readRequest(255, 0x28, 2)).empty());
    EXPECT_TRUE(roundTrip(bus, blockWrite(255, 2, 4, block)).empty());
    EXPECT_TRUE(roundTrip(bus, readRequest(255, 0xA0)).empty());
    for (const Device& dev : bus.devices()) {
        SCOPED_TRACE("device " + std::to_string(dev.userId()));
        const auto b = dev.working.block(model::ChannelBase(2) + 4);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), b.begin()));
        // The broadcast recall happened on every device, silently.
        EXPECT_EQ(dev.system.bytes[0], 2);
    }
}

TEST(DeviceBusAddressing, OnlyTheAddressedDeviceActsAndAnswers) {
    DeviceBus bus(factoryBus({1, 2, 17}));
    const Bytes reply = roundTrip(bus, readRequest(16, 0xA0));
    ASSERT_EQ(reply.size(), 36u);
    EXPECT_EQ(reply[3], 16);
    // Wire id 1 is user id 2, and findDevice() takes the user id.
    roundTrip(bus, blockWrite(1, 0, 0, pattern(9)));
    EXPECT_EQ(bus.findDevice(2)->working.bytes[0], pattern(9)[0]);
    EXPECT_EQ(bus.findDevice(1)->working, factoryImage());
    EXPECT_EQ(bus.findDevice(17)->working, factoryImage());
    // Wire id 4 (user id 5) is nobody on this bus.
    EXPECT_TRUE(roundTrip(bus, readRequest(4, 0xA0)).empty());
}

TEST(DeviceBusAddressing, IdChangeTakesEffectFromTheNextFrame) {
    DeviceBus bus(factoryBus({1, 2}));
    // Byte 3 holds the new user id 12, which is wire id 11; byte 7 is the threshold index.
    std::array<std::uint8_t, 8> sys{3, 0, 0, 12, 0, 0, 0, 9};
    // Both the system block and a read in one delivery: the read already goes to the new id.
    const Bytes both = concat({blockWrite(0, 0x21, 0, sys), readRequest(11, 0x22)});
    const Bytes reply = roundTrip(bus, both);
    ASSERT_EQ(reply.size(), 60u) << hex(reply);
    EXPECT_EQ(reply[3], 11) << "reply comes from wire id 11";
    EXPECT_EQ(hex(std::span(reply).subspan(10, 8)), "03 00 00 0C 00 00 00 09");
    EXPECT_TRUE(roundTrip(bus, readRequest(0, 0xA0)).empty()) << "the old id is gone";
    // The device keeps its place in devices(); findDevice() goes by the current id, so 12 now
    // leads to the first element.
    EXPECT_EQ(bus.findDevice(12), &bus.devices()[0]);
    EXPECT_EQ(bus.findDevice(2), &bus.devices()[1]);
}

TEST(DeviceBusAddressing, SystemBlockWithAnUnreachableIdKeepsTheOldId) {
    // User id 0 minus one is 255 as a byte, the broadcast address, and 251 is refused as well. The
    // refusal covers the id byte alone: group 4 and threshold index 2 are stored.
    for (std::uint8_t bad : {std::uint8_t{0}, std::uint8_t{251}, std::uint8_t{255}}) {
        SCOPED_TRACE(int(bad));
        DeviceBus bus(factoryBus({7}));
        std::array<std::uint8_t, 8> sys{4, 0, 0, bad, 0, 0, 0, 2};
        roundTrip(bus, blockWrite(6, 0x21, 0, sys));
        const Device& dev = bus.devices()[0];
        EXPECT_EQ(dev.userId(), 7);
        EXPECT_EQ(dev.system.bytes[0], 4) << "the rest of the block is still taken";
        EXPECT_EQ(dev.thresholdIndex(), 2);
        EXPECT_EQ(roundTrip(bus, readRequest(6, 0xA0)).size(), 36u);
    }
}

TEST(DeviceBusPresets, NameWriteStoresWorkingGroupAndRecallBringsItBack) {
    DeviceBus bus(factoryBus());
    Device& dev = bus.devices()[0];
    roundTrip(bus, blockWrite(0, 1, 2, pattern(4))); // High limiter
    const auto edited = dev.working;

    // Naming does three things: it sets the name, copies the working group into group 6 and makes
    // 6 the current group in system byte 0.
    EXPECT_TRUE(roundTrip(bus, nameWrite(0, 6, "Stage")).empty());
    EXPECT_EQ(dev.storedGroup(6), edited);
    EXPECT_EQ(dev.system.bytes[0], 6);

    // Names reply: group 6 holds the name padded with blanks, the others stay blank.
    const Bytes names = roundTrip(bus, readRequest(0, 0x26));
    ASSERT_EQ(names.size(), 412u);
    const std::string payload(names.begin() + 10, names.begin() + 410);
    // Names take 20 bytes each, so group 6 starts at (6 - 1) * 20 = 100 and the groups after it at
    // 120.
    EXPECT_EQ(payload.substr(100, 20), "Stage               ");
    EXPECT_EQ(payload.substr(0, 100), std::string(100, ' '));
    EXPECT_EQ(payload.substr(120), std::string(280, ' '));

    // Edit on, then recall group 6: the edit is gone, the stored group is running again.
    roundTrip(bus, blockWrite(0, 1, 2, pattern(7)));
    const Bytes recalled = roundTrip(bus, readRequest(0, 0x28, 6));
    ASSERT_EQ(recalled.size(), 652u);
    EXPECT_EQ(dev.working, edited);
    EXPECT_TRUE(std::equal(edited.bytes.begin(), edited.bytes.end(), recalled.begin() + 10));
    EXPECT_EQ(dev.system.bytes[0], 6);
    EXPECT_EQ(roundTrip(bus, readRequest(0, 0x22))[10], 6) << "system data shows group 6";
}

TEST(DeviceBusPresets, NameWriteOutsideTheTwentyGroupsChangesNothing) {
    // By the rule (group - 1) * 20 these names would sit at offsets -20 and 400, just outside the
    // 400-byte table at either end.
    for (std::uint8_t group : {std::uint8_t{0}, std::uint8_t{21}}) {
        SCOPED_TRACE(int(group));
        DeviceBus bus(factoryBus());
        roundTrip(bus, nameWrite(0, group, "Nowhere"));
        EXPECT_EQ(bus.devices()[0].system.bytes[0], 0);
        const Bytes names = roundTrip(bus, readRequest(0, 0x26));
        EXPECT_EQ(std::string(names.begin() + 10, names.begin() + 410), std::string(400, ' '));
    }
}

TEST(DeviceBusFraming, ChunkedInputSplitAtEveryOffset) {
    std::array<std::uint8_t, 640> image{};
    image.fill(0x5A);
    // A stream of several kinds of frame: a read, a block write, a group write, a read.
    const Bytes stream = concat({readRequest(0, 0xA0), blockWrite(0, 3, 5, pattern(2)),
                                 groupWrite(0, 0x29, 2, image).whole(), readRequest(0, 0x2B)});
    DeviceBus reference(factoryBus());
    reference.devices()[0].meter.fixedCelsius = 40.0;
    const Bytes expected = roundTrip(reference, stream);
    // The identification and the meters answer; the two writes between them are silent.
    ASSERT_EQ(expected.size(), 36u + 20u);

    // Cuts run from 1 to size - 1, so neither piece is empty. They fall inside headers, payloads
    // and tails and on frame borders, and the assembler must carry an unfinished frame over to the
    // second call.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        DeviceBus bus(factoryBus());
        bus.devices()[0].meter.fixedCelsius = 40.0;
        bus.receive(std::span(stream).first(cut), SimTime{0});
        bus.receive(std::span(stream).subspan(cut), SimTime{0});
        const Bytes got = drain(bus);
        ASSERT_EQ(hex(got), hex(expected));
        ASSERT_EQ(bus.devices()[0].working, reference.devices()[0].working);
        ASSERT_EQ(bus.devices()[0].storedGroup(2), reference.devices()[0].storedGroup(2));
    }

    // And one byte at a time.
    DeviceBus bus(factoryBus());
    bus.devices()[0].meter.fixedCelsius = 40.0;
    for (std::uint8_t b : stream)
        bus.receive(std::span(&b, 1), SimTime{0});
    EXPECT_EQ(hex(drain(bus)), hex(expected));
}

TEST(DeviceBusFraming, GarbageAndBadFramesAreSkippedAndTheBusResynchronises) {
    Bytes badSum = readRequest(0, 0xA0);
    // With no payload the checksum is byte 10 and the end byte is byte 11.
    badSum[10] ^= 0x01;
    Bytes badEnd = readRequest(0, 0xA0);
    badEnd.back() = 0x55;
    Bytes badLength = readRequest(0, 0xA0);
    badLength[8] = 0x10; // 4 kB: more than any request
    const Bytes good = readRequest(0, 0xA0);

    struct Case {
        const char* name;
        Bytes before;
        int goodRequests; // sound requests after the bad bytes
    };
    const Case cases[] = {
        {"noise", fromHex("00 13 FF A5 A5 7E"), 1},
        {"bad checksum", badSum, 1},
        {"bad end byte", badEnd, 1},
        {"impossible length", badLength, 1},
        {"reply echo (kind 52)", protocol::BuildReplyFrame(0, 0, 0xA0, 0, {}), 1},
        // A write whose header promises 640 bytes that never come: the requests behind it
        // are taken as its payload until the checksum fails, then found again.
        {"truncated group write", groupWrite(0, 0x28, 0, std::array<std::uint8_t, 640>{}).head, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBus bus(factoryBus());
        std::vector<TraceDirection> trace;
        bus.setTrace(
            [&](SimTime, TraceDirection d, std::span<const std::uint8_t>) { trace.push_back(d); });
        // The truncated write waits for 642 more bytes, 640 of payload and the tail, which at 12
        // bytes a request uses up 53 requests and part of the 54th. Its checksum position falls on
        // byte 4 of that one, A2, and its end position on byte 5, 00, so it cannot pass as a
        // frame, and the swallowed requests must be found again.
        Bytes stream = c.before;
        for (int i = 0; i < c.goodRequests; ++i)
            stream.insert(stream.end(), good.begin(), good.end());
        const Bytes got = roundTrip(bus, stream);
        EXPECT_EQ(got.size(), 36u * static_cast<std::size_t>(c.goodRequests));
        EXPECT_EQ(hex(std::span(got).last(36)), hex(roundTrip(bus, good)));
        EXPECT_EQ(trace.front(), TraceDirection::Skipped);
        EXPECT_EQ(bus.devices()[0].working, factoryImage()) << "nothing bad was applied";
    }
}

TEST(DeviceBusFraming, AHeaderWhoseIdIsA5IsStillFound) {
    // Wire id 0xA5 is user id 166: the header then reads A5 A5 A5 A5.
    DeviceBus bus(factoryBus({166}));
    // Five A5 in a row, with the frame starting at the second. Starting at the first would make
    // both the id and the kind A5, and a request needs kind A2.
    const Bytes stream = concat({fromHex("A5"), readRequest(0xA5, 0xA0)});
    const Bytes got = roundTrip(bus, stream);
    ASSERT_EQ(got.size(), 36u);
    EXPECT_EQ(got[3], 0xA5);
}

TEST(DeviceBusTiming, RepliesArePacedAtTheLineRateAfterTheProcessingDelay) {
    BusOptions o = factoryBus({1}, 9600);
    DeviceBus bus(o);
    // Ten bits a byte on the line: 10 / 9600 s is 1041.67 microseconds, rounded to 1042.
    EXPECT_EQ(bus.byteTime(), SimTime{1042});
    const SimTime t0{std::chrono::seconds(3)};
    bus.receive(readRequest(0, 0xA0), t0);
    const SimTime first = t0 + 5ms + SimTime{1042};
    ASSERT_EQ(bus.nextDue(), first);
    EXPECT_TRUE(bus.takeDue(first - SimTime{1}).empty()) << "nothing before its time";
    // takeDue() hands over a byte once, so after this one the halfway call returns 17 and the last
    // call 18.
    EXPECT_EQ(bus.takeDue(first).size(), 1u);
    // Halfway through: 18 of 36 bytes are on the line.
    EXPECT_EQ(bus.takeDue(t0 + 5ms + SimTime{18 * 1042}).size(), 17u);
    EXPECT_EQ(bus.takeDue(t0 + 5ms + SimTime{36 * 1042}).size(), 18u);
    EXPECT_TRUE(bus.idle());
    EXPECT_EQ(bus.nextDue(), std::nullopt);
}

TEST(DeviceBusTiming, BackToBackRepliesQueueBehindEachOther) {
    DeviceBus bus(factoryBus({1, 2}, 9600));
    const Bytes both = concat({readRequest(0, 0xA0), readRequest(1, 0xA0)});
    bus.receive(both, SimTime{0});
    // The second device's reply starts when the first has left the line.
    const SimTime end1 = 5ms + SimTime{36 * 1042};
    EXPECT_EQ(bus.takeDue(end1).size(), 36u);
    EXPECT_EQ(bus.nextDue(), end1 + SimTime{1042});
    EXPECT_EQ(bus.takeDue(end1 + SimTime{36 * 1042}).size(), 36u);
}

TEST(DeviceBusTiming, AFrameIsDueWhenItsLastByteIs) {
    DeviceBus bus(factoryBus({1, 2}, 9600));
    EXPECT_EQ(bus.nextFrameDue(), std::nullopt);
    bus.receive(concat({readRequest(0, 0xA0), readRequest(1, 0xA0)}), SimTime{0});
    const SimTime end1 = 5ms + SimTime{36 * 1042};
    const SimTime end2 = end1 + SimTime{36 * 1042};
    // nextDue() would give the first byte's time, 6042; nextFrameDue() gives the time of the
    // frame's last byte, 42512.
    ASSERT_EQ(bus.nextFrameDue(), end1);
    // Part of the frame on its way does not move its end.
    EXPECT_EQ(bus.takeDue(end1 - SimTime{1042}).size(), 35u);
    EXPECT_EQ(bus.nextFrameDue(), end1);
    EXPECT_EQ(bus.takeDue(end1).size(), 1u);
    EXPECT_EQ(bus.nextFrameDue(), end2);
    EXPECT_EQ(bus.takeDue(end2).size(), 36u);
    EXPECT_EQ(bus.nextFrameDue(), std::nullopt);
}

TEST(DeviceBusTiming, NoiseBeforeAReplyIsAFrameOfItsOwn) {
    BusOptions o = factoryBus({1}, 9600);
    o.faults.noiseEvery = 1;
    DeviceBus bus(o);
    bus.receive(readRequest(0, 0x2B), SimTime{0});
    const auto noiseEnd = bus.nextFrameDue();
    ASSERT_TRUE(noiseEnd);
    const Bytes noise = bus.takeDue(*noiseEnd);
    ASSERT_FALSE(noise.empty());
    // The length of the noise is not fixed here, so it is worked out from the time taken: one byte
    // time per byte, starting after the 5 ms delay.
    EXPECT_EQ(noise.size(), static_cast<std::size_t>((*noiseEnd - 5ms) / SimTime{1042}));
    EXPECT_EQ(bus.nextFrameDue(), *noiseEnd + SimTime{20 * 1042});
}

TEST(DeviceBusTiming, RateZeroSendsAtOnce) {
    DeviceBus bus(factoryBus({1}, 0));
    bus.receive(readRequest(0, 0x2B), SimTime{777});
    // No processing delay either: the whole reply is due at the moment of receipt, not 5 ms later.
    EXPECT_EQ(bus.nextDue(), SimTime{777});
    EXPECT_EQ(bus.takeDue(SimTime{777}).size(), 20u);
}

TEST(DeviceBusTrace, ReceivedAndSentFramesAreTraced) {
    DeviceBus bus(factoryBus({1}, 9600));
    std::vector<std::string> lines;
    bus.setTrace([&](SimTime at, TraceDirection d, std::span<const std::uint8_t> b) {
        lines.push_back(FormatTraceLine(at, d, b));
    });
    bus.receive(readRequest(0, 0xA0), SimTime{1500});
    // The last byte is due at 1500 + 5000 + 37512 = 44012, so this call takes the whole reply and
    // makes one TX line. Its stamp is the time of the call, not the time the bytes were due.
    bus.takeDue(SimTime{100'000});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "         1.500 RX A5 A5 A5 00 A2 00 A0 00 00 00 02 AA");
    EXPECT_EQ(lines[1].substr(0, 47), "       100.000 TX A5 A5 A5 00 52 00 A0 00 00 18");
}
