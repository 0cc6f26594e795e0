// A unit's status built from the replies the emulated unit sends on the bus.
#include "device_test_support.h"

#include "device/meter.h"
#include "protocol/frame.h"
#include "protocol/replies.h"
#include "protocol/reply_frame.h"
#include "protocol/status_reply.h"

#include <gtest/gtest.h>

namespace {

using namespace device_test;
using model::UnitState;

// A fixed instant instead of the current time, so lastSeen can be compared exactly.
const auto kSeen = std::chrono::system_clock::time_point{} + std::chrono::hours(500000);
// Unit id 5 goes with address 4 in the requests and frames below: the address is one less than the
// id.
const model::UnitIdentity kUnit{5, "/dev/ttyUSB0", "Stage left"};

TEST(StatusReply, FromTheRepliesOfAUnitOnTheBus) {
    struct Case {
        const char* name;
        double celsius;
        const char* temperature;
        int attenuationDb;
        UnitState state;
    };
    // Threshold index 10 is 50 degrees; the emulator attenuates a dB a degree above it.
    const Case cases[] = {
        {"cool", 40.0, "40", 0, UnitState::Online},
        {"within 5 of the threshold", 46.0, "46", 0, UnitState::Hot},
        {"over it and limiting", 54.0, "54", 4, UnitState::Hot},
        {"beyond the sensor", 75.0, ">=70", 25, UnitState::Hot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new emulated bus for each case, so no temperature or preset name is left from the one
        // before.
        device::DeviceBus bus(factoryBus({5}));
        device::Device& dev = *bus.findDevice(5);
        dev.meter.fixedCelsius = c.celsius;
        dev.system.bytes[model::SystemData::kTemperatureThreshold] = 10;
        // The name is written with leading spaces, yet the status must show "Speech" without them.
        roundTrip(bus, nameWrite(4, 3, "  Speech"));
        dev.system.bytes[model::SystemData::kCurrentGroup] = 3;

        const Bytes meter = roundTrip(bus, readRequest(4, protocol::CmdMeter));
        const auto system =
            protocol::DecodeSystemData(roundTrip(bus, readRequest(4, protocol::CmdSystemData)));
        const auto names =
            protocol::DecodeNames(roundTrip(bus, readRequest(4, protocol::CmdPresetNames)));
        // Both are dereferenced in the next call, so an undecoded reply has to stop the test here.
        ASSERT_TRUE(system && names);

        const auto s = protocol::DecodeUnitStatus(meter, kUnit, &*system, &*names, kSeen);
        ASSERT_TRUE(s) << hex(meter);
        EXPECT_EQ(s->id, 5);
        EXPECT_EQ(s->bus, "/dev/ttyUSB0");
        EXPECT_EQ(s->name, "Stage left");
        EXPECT_TRUE(s->online);
        // With the threshold at 50, Hot begins 5 degrees below it: 46 is Hot and 40 is Online. At
        // 54 the unit also attenuates, and Hot takes precedence over Limiting.
        EXPECT_EQ(s->state, c.state);
        ASSERT_TRUE(s->temperature);
        EXPECT_EQ(s->temperature->text(), c.temperature);
        EXPECT_EQ(s->thresholdCelsius, 50);
        // Degrees above the threshold: 54 - 50 gives 4 and 75 - 50 gives 25, although the
        // temperature text stops at ">=70".
        EXPECT_EQ(s->attenuationDb, c.attenuationDb);
        EXPECT_EQ(s->preset, (model::CurrentPreset{3, "Speech"}));
        EXPECT_EQ(s->lastSeen, kSeen);
    }
}

TEST(StatusReply, WhatIsNotKnownYetStaysUnknown) {
    // Reading 2627 is 40 degrees, high byte first; attenuation 2.
    const Bytes payload = {0, 0, 0x0A, 0x43, 2, 0, 0, 0};
    const Bytes frame = protocol::BuildReplyFrame(4, 0, protocol::CmdMeter, 0, payload);

    // Null pointers stand for device-wide data and names that have not been read; the meter
    // reading must decode without them.
    const auto bare = protocol::DecodeUnitStatus(frame, kUnit, nullptr, nullptr, kSeen);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->temperature->text(), "40");
    EXPECT_FALSE(bare->thresholdCelsius) << "no device-wide data read yet";
    EXPECT_FALSE(bare->preset);
    // Without a threshold the unit cannot be judged Hot, so the attenuation of 2 decides the
    // state.
    EXPECT_EQ(bare->state, UnitState::Limiting);

    model::SystemData system;
    system.bytes[model::SystemData::kTemperatureThreshold] = 31; // names no entry
    system.bytes[model::SystemData::kCurrentGroup] = 7;
    // The group number alone gives the preset. Its name stays nullopt, which differs from an empty
    // name.
    const auto noNames = protocol::DecodeUnitStatus(frame, kUnit, &system, nullptr, kSeen);
    ASSERT_TRUE(noNames);
    EXPECT_FALSE(noNames->thresholdCelsius);
    EXPECT_EQ(noNames->preset, (model::CurrentPreset{7, std::nullopt})) << "names not read yet";

    system.bytes[model::SystemData::kCurrentGroup] = 21; // beyond the twenty: none current
    const auto none = protocol::DecodeUnitStatus(frame, kUnit, &system, nullptr, kSeen);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->preset);

    // Cutting off the last three bytes must give no status at all, not one with some fields
    // filled.
    EXPECT_FALSE(protocol::DecodeUnitStatus(std::span(frame).first(frame.size() - 3), kUnit,
                                            nullptr, nullptr, kSeen))
        << "a frame too short for a reading";
}

} // namespace
