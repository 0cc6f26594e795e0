/*
 * Checks the state a simulated device starts in and the meter values it reports. The factory and
 * demo devices are built whole and read back through the model's block map and scales. The meter
 * tests follow a temperature through the sensor table and the attenuation rule into the payload
 * bytes. Time is passed in as an argument, so twenty minutes of drift are covered without waiting.
 */
#include "device/device.h"
#include "device/meter.h"

#include "model/block_map.h"
#include "model/defaults.h"
#include "model/filter_types.h"
#include "model/scales.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace device;
using namespace std::chrono_literals;

TEST(DeviceState, FactoryIsExactlyTheFactoryDefaults) {
    const Device dev = MakeFactoryDevice(9);
    model::GroupImage defaults;
    model::Init_value(defaults);
    EXPECT_EQ(dev.working, defaults);
    for (int g = 1; g <= model::kGroupCount; ++g) {
        SCOPED_TRACE("group " + std::to_string(g));
        EXPECT_EQ(dev.storedGroup(g), defaults);
        for (auto b : dev.names.name(g))
            EXPECT_EQ(b, ' ');
    }
    std::array<std::uint8_t, 48> system{};
    // Byte 3 holds the user id and byte 7 the temperature threshold's index; the rest is zero.
    // Wire ids count from 0, so user id 9 becomes wire id 8.
    system[3] = 9;
    system[7] = 5;
    EXPECT_EQ(dev.system.bytes, system);
    EXPECT_EQ(dev.wireId(), 8);
}

TEST(DeviceState, DemoIsALivingThreeWaySetting) {
    const Device dev = MakeDemoDevice(1);
    const auto& g = dev.working;
    auto hz = [](std::uint8_t index) { return model::FreqScale[index]; };
    using namespace model;
    // Crossovers near 300 Hz and 2.5 kHz, Linkwitz-Riley.
    struct Edge {
        const char* name;
        int block, offset;
        double lo, hi;
    };
    // Neighbouring ways must meet: the low-pass of one and the high-pass of the next share the
    // same range.
    const Edge edges[] = {
        {"Low low-pass", FilterBlock(Low), filter::LpfFreq, 250, 350},
        {"Mid high-pass", FilterBlock(Mid), filter::HpfFreq, 250, 350},
        {"Mid low-pass", FilterBlock(Mid), filter::LpfFreq, 2200, 2800},
        {"High high-pass", FilterBlock(High), filter::HpfFreq, 2200, 2800},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.name);
        // The byte at the offset is an index into the frequency scale, not a frequency; the byte
        // after it holds the filter type.
        const double f = hz(g.byteOf(e.block, e.offset));
        EXPECT_GE(f, e.lo);
        EXPECT_LE(f, e.hi);
        EXPECT_EQ(FamilyOf(g.byteOf(e.block, e.offset + 1)), FamilyLinkwitzRiley);
    }
    int boosted = 0;
    for (int c = 0; c < kChannelCount; ++c)
        for (int b = 0; b < kBandCount; ++b)
            boosted += g.valueOf(BandBlock(c, b), band::Gain) != kGainIndexZero;
    EXPECT_GE(boosted, 3) << "a few equaliser bands are in use";
    // The outputs sound: no strip left at the factory's -60 dB.
    for (int c : {High, Mid, Low})
        EXPECT_GE(g.valueOf(StripBlock(c), strip::Gain), 250);

    // Named presets in the first slots, the running group is the first of them.
    const auto first = dev.names.name(1);
    EXPECT_NE(first[0], ' ');
    EXPECT_EQ(dev.system.bytes[SystemData::kCurrentGroup], 1);
    EXPECT_EQ(dev.working, dev.storedGroup(1));
    // The second preset has to differ, or recalling it could not be told from staying on the
    // first.
    EXPECT_NE(dev.storedGroup(2), dev.storedGroup(1));
    EXPECT_EQ(dev.userId(), 1);
}

TEST(DeviceMeter, SensorReadingFollowsTheTable) {
    struct Case {
        double celsius;
        int reading;
    };
    // Readings fall as the temperature rises and are held at both ends: 80 reads like 70, and -5
    // like 10. Odd degrees lie between two entries, so 39 gives 2703, a little above the 2627 of
    // 40.
    const Case cases[] = {{70, 1123}, {80, 1123}, {68, 1184}, {40, 2627}, {39, 2703},
                          {10, 5118}, {-5, 5118}, {56, 1685}, {12, 4859}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.celsius);
        EXPECT_EQ(SensorReadingAt(c.celsius), c.reading);
    }
    // Entry i belongs to 70 - 2 * i degrees; entry 15, for example, is 40 degrees.
    for (int i = 0; i < kSensorEntries; ++i)
        EXPECT_EQ(SensorReadingAt(70 - 2 * i), model::SensorScale[static_cast<std::size_t>(i)]);
}

TEST(DeviceMeter, AttenuationRisesPastTheThreshold) {
    struct Case {
        double celsius;
        int thresholdIndex;
        int db;
    };
    // The index stands for 70 - 2 * index degrees, so 5 means 60. Each degree begun above that
    // adds 1 dB, up to 30: 60.2 gives 1, 63 gives 3, and 200 at index 0 stops at 30.
    const Case cases[] = {
        {40, 5, 0},  {60, 5, 0},   {60.2, 5, 1}, {63, 5, 3},    {45, 15, 5},
        {99, 0, 29}, {200, 0, 30}, {20, 30, 10}, {20, 200, 10}, // an index past the list counts as
                                                                // its last entry (10 degrees)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.celsius) + " at index " + std::to_string(c.thresholdIndex));
        EXPECT_EQ(AttenuationDb(c.celsius, c.thresholdIndex), c.db);
    }
}

TEST(DeviceMeter, TemperatureDriftsSlowlyAroundForty) {
    MeterState m;
    double lo = 100, hi = 0;
    for (int s = 0; s < 1200; s += 5) {
        const double t = m.temperatureAt(std::chrono::seconds(s));
        lo = std::min(lo, t);
        hi = std::max(hi, t);
        // Never more than a small step between two pump ticks' worth of time.
        EXPECT_LT(std::abs(m.temperatureAt(std::chrono::seconds(s) + 350ms) - t), 0.05);
    }
    EXPECT_GE(lo, 37.0);
    EXPECT_LE(hi, 43.0);
    EXPECT_GT(hi - lo, 1.0) << "it does move";
    const auto p = MeterPayload(m, 5, std::chrono::seconds(0));
    // The reading is sent high byte first: 10 * 256 + 67 = 2627, the table's value for 40 degrees.
    EXPECT_EQ(p[2] * 256 + p[3], 2627);
    EXPECT_EQ(p[4], 0);
}

TEST(DeviceMeter, HotDeviceReportsAttenuationInItsReply) {
    MeterState m;
    // A fixed temperature replaces the drift. At 64 degrees with the threshold at 60, byte 4
    // carries 4 dB.
    m.fixedCelsius = 64.0;
    const auto p = MeterPayload(m, 5, SimTime{0});
    EXPECT_EQ(p[2] * 256 + p[3], SensorReadingAt(64.0));
    EXPECT_EQ(p[2] * 256 + p[3], 1336);
    EXPECT_EQ(p[4], 4);
}
