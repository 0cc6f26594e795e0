/*
 * Checks the faults that can be switched on in an emulated bus, in memory and in simulated time,
 * without a process or a port. Each test takes the options of a factory bus, sets a fault, builds
 * a DeviceBus from them and judges the bytes or the due time of its replies. Options are set
 * before the bus they are meant for is built. Faults that hit every nth reply depend on how many
 * replies went before, so the order of requests is part of those tests.
 */
#include "device_test_support.h"

#include "device/device_bus.h"
#include "protocol/checksum.h"
#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

using namespace device;
using namespace device_test;

namespace {

// Sends `count` meter requests one after the other and returns each exchange's bytes.
std::vector<Bytes> meterRounds(DeviceBus& bus, int count) {
    // Exchange i is given the simulated time i * 100'000, so the sixth is at 500'000.
    std::vector<Bytes> rounds;
    for (int i = 0; i < count; ++i)
        rounds.push_back(roundTrip(bus, readRequest(0, 0x2B), SimTime{i * 100'000}));
    return rounds;
}

BusOptions withFaults(Faults f) {
    BusOptions o = factoryBus();
    o.faults = f;
    return o;
}

} // namespace

TEST(DeviceFaults, SilentNeverRepliesButStillApplies) {
    DeviceBus bus(withFaults({.silent = true}));
    EXPECT_TRUE(roundTrip(bus, readRequest(0, 0xA0)).empty());
    // This request recalls preset 4. Its effect can only be seen in the device's state, as no
    // reply comes back.
    EXPECT_TRUE(roundTrip(bus, readRequest(0, 0x28, 4)).empty());
    EXPECT_EQ(bus.devices()[0].system.bytes[0], 4) << "the recall was still carried out";
}

TEST(DeviceFaults, BadIdentAnswersWithAnotherString) {
    DeviceBus bus(withFaults({.badIdent = true}));
    const Bytes reply = roundTrip(bus, readRequest(0, 0xA0));
    ASSERT_EQ(reply.size(), 36u);
    // The frame itself must be sound and the text keep its 24 characters, so that a client can
    // refuse it for its content alone.
    EXPECT_TRUE(protocol::FrameIsSound(reply));
    const std::string text(reply.begin() + 10, reply.begin() + 34);
    EXPECT_NE(text, protocol::kIdentification);
    EXPECT_EQ(text.size(), 24u);
    // Other replies are unaffected.
    EXPECT_EQ(roundTrip(bus, readRequest(0, 0x2B)).size(), 20u);
}

TEST(DeviceFaults, EveryNthReplyIsHit) {
    struct Case {
        const char* name;
        Faults faults;
        // What reply k (1-based) of six must look like.
        std::function<void(int k, const Bytes&)> check;
    };
    const Case cases[] = {
        {"drop every 3rd",
         {.dropEvery = 3},
         [](int k, const Bytes& got) { EXPECT_EQ(got.size(), k % 3 == 0 ? 0u : 20u); }},
        {"corrupt every 2nd",
         {.corruptEvery = 2},
         [](int k, const Bytes& got) {
             ASSERT_EQ(got.size(), 20u);
             // Replies 1, 3 and 5 end as they should; 2, 4 and 6 do not.
             EXPECT_EQ(got.back() == protocol::kEndByte, k % 2 != 0) << hex(got);
             // Apart from the end byte the reply is intact. A fixed-size copy, because GCC at
             // -O3 cannot see that a copied vector is non-empty and rejects writing its end.
             std::array<std::uint8_t, 20> repaired{};
             std::copy_n(got.begin(), repaired.size(), repaired.begin());
             repaired.back() = protocol::kEndByte;
             EXPECT_TRUE(protocol::FrameIsSound(repaired));
         }},
        {"noise before every 2nd",
         {.noiseEvery = 2},
         [](int k, const Bytes& got) {
             if (k % 2 != 0) {
                 EXPECT_EQ(got.size(), 20u);
                 return;
             }
             ASSERT_GT(got.size(), 20u);
             ASSERT_LE(got.size(), 28u);
             // A total of 21 to 28 bytes means 1 to 8 bytes of noise, with the whole frame of 20
             // behind them.
             const auto frame = std::span(got).last(20);
             EXPECT_TRUE(protocol::FrameIsSound(frame)) << hex(got);
             EXPECT_NE(got[0], protocol::kHeaderByte) << "noise must not look like a header";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bus for each case starts the count of replies afresh, so k matches the bus's own
        // count.
        DeviceBus bus(withFaults(c.faults));
        const auto rounds = meterRounds(bus, 6);
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE("reply " + std::to_string(k));
            c.check(k, rounds[static_cast<std::size_t>(k - 1)]);
        }
    }
}

TEST(DeviceFaults, RepliesAreCountedOverTheWholeBus) {
    BusOptions o = factoryBus({1, 2});
    // The 2nd and 4th replies of the bus are dropped, whoever sends them. Counted for each device,
    // unit 2 would answer its first request and miss its second, the reverse of what is expected
    // below.
    o.faults.dropEvery = 2;
    DeviceBus bus(o);
    EXPECT_EQ(roundTrip(bus, readRequest(0, 0xA0)).size(), 36u);
    EXPECT_EQ(roundTrip(bus, readRequest(1, 0xA0)).size(), 0u);
    EXPECT_EQ(roundTrip(bus, readRequest(1, 0xA0)).size(), 36u);
    EXPECT_EQ(roundTrip(bus, readRequest(0, 0xA0)).size(), 0u);
}

// Two devices on one id answer at once: only the first half of each reply of that id comes
// back, and the other devices answer as ever, also after the id has moved.
TEST(DeviceFaults, CutIdSendsEveryReplyOfThatIdCutShort) {
    BusOptions o = factoryBus({1, 7});
    // Built before cutId is set, so it serves as the reference with whole replies.
    DeviceBus whole(o);
    o.faults.cutId = 7;
    DeviceBus bus(o);
    for (const std::uint8_t command : {std::uint8_t{0x2B}, std::uint8_t{0xA0}}) {
        SCOPED_TRACE("command " + std::to_string(command));
        const Bytes full = roundTrip(whole, readRequest(6, command));
        const Bytes cut = roundTrip(bus, readRequest(6, command));
        ASSERT_FALSE(full.empty());
        // The half is rounded down: 10 of the 20 bytes of a meter reply, 18 of the 36 of an
        // identification.
        EXPECT_EQ(cut, Bytes(full.begin(), full.begin() + static_cast<long>(full.size() / 2)));
        const Bytes other = roundTrip(bus, readRequest(0, command));
        EXPECT_EQ(other.size(), full.size());
        EXPECT_TRUE(protocol::FrameIsSound(other)) << hex(other);
    }
}

TEST(DeviceFaults, DelayIsAddedBeforeEveryReply) {
    for (int baud : {0, 9600}) {
        SCOPED_TRACE("baud " + std::to_string(baud));
        BusOptions o = factoryBus({1}, baud);
        // Built before the delay is set, so the two buses differ in nothing else.
        DeviceBus plain(o);
        o.faults.extraDelay = 250ms;
        DeviceBus delayed(o);
        plain.receive(readRequest(0, 0xA0), SimTime{0});
        delayed.receive(readRequest(0, 0xA0), SimTime{0});
        // Both must have a reply waiting before the times are dereferenced. Their difference is
        // exactly 250 ms with and without pacing, so the delay does not depend on the baud rate.
        ASSERT_TRUE(plain.nextDue() && delayed.nextDue());
        EXPECT_EQ(*delayed.nextDue() - *plain.nextDue(), SimTime{250ms});
    }
}
