#include "device_test_support.h"

#include "device/device_bus.h"
#include "model/sensor_scale.h"
#include "protocol/frame.h"
#include "protocol/replies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace device;
using namespace device_test;

namespace {

BusOptions livelyBus(std::vector<int> ids, bool lively = true) {
    BusOptions o;
    o.ids = std::move(ids);
    o.baud = 0;
    o.lively = lively;
    return o;
}

std::vector<int> idsFromTo(int from, int to) {
    std::vector<int> ids;
    for (int id = from; id <= to; ++id)
        ids.push_back(id);
    return ids;
}

protocol::MeterReading meterOf(DeviceBus& bus, int userId, SimTime at) {
    const Bytes r =
        roundTrip(bus, readRequest(static_cast<std::uint8_t>(userId - 1), protocol::CmdMeter), at);
    const auto m = protocol::DecodeMeter(r);
    EXPECT_TRUE(m) << "unit " << userId << ": " << hex(r);
    return m.value_or(protocol::MeterReading{});
}

int celsiusOf(const protocol::MeterReading& m) {
    return model::SensorTemperature(model::SensorIndexOf(m.reading));
}

std::string namesOf(DeviceBus& bus, int userId) {
    const Bytes r = roundTrip(
        bus, readRequest(static_cast<std::uint8_t>(userId - 1), protocol::CmdPresetNames));
    const auto names = protocol::DecodeNames(r);
    EXPECT_TRUE(names) << hex(r);
    std::string all;
    for (int g = 1; g <= 4 && names; ++g) {
        const auto n = names->name(g);
        all.append(n.begin(), n.end());
        all.append("|");
    }
    return all;
}

int currentGroupOf(DeviceBus& bus, int userId, SimTime at = SimTime{0}) {
    const Bytes r = roundTrip(
        bus, readRequest(static_cast<std::uint8_t>(userId - 1), protocol::CmdSystemData), at);
    const auto sys = protocol::DecodeSystemData(r);
    EXPECT_TRUE(sys) << hex(r);
    return sys ? sys->bytes[model::SystemData::kCurrentGroup] : -1;
}

constexpr SimTime kMinute = std::chrono::minutes(1);

} // namespace

TEST(DeviceLively, UnitsDifferInTemperaturePresetAndNames) {
    DeviceBus bus(livelyBus(idsFromTo(1, 20)));
    std::set<int> temperatures, groups;
    std::set<std::string> names;
    for (int id = 1; id <= 20; ++id) {
        temperatures.insert(celsiusOf(meterOf(bus, id, SimTime{0})));
        const int group = currentGroupOf(bus, id);
        EXPECT_GE(group, 1);
        EXPECT_LE(group, 4);
        groups.insert(group);
        const std::string n = namesOf(bus, id);
        std::string word = " ";
        word.append(std::to_string(id)).append(" ");
        EXPECT_NE(n.find(word), std::string::npos) << n;
        names.insert(n);
    }
    EXPECT_GE(temperatures.size(), 5u) << "twenty units read only a few temperatures";
    EXPECT_GE(groups.size(), 3u);
    EXPECT_EQ(names.size(), 20u);
    // The same id on another bus lives the same life: what tests rely on.
    DeviceBus again(livelyBus({7}));
    EXPECT_EQ(namesOf(again, 7), namesOf(bus, 7));
    EXPECT_EQ(meterOf(again, 7, 5 * kMinute).reading, meterOf(bus, 7, 5 * kMinute).reading);
    // The current group's settings are what the unit runs.
    const Device& dev = *bus.findDevice(7);
    EXPECT_EQ(dev.working.bytes,
              dev.storedGroup(dev.system.bytes[model::SystemData::kCurrentGroup]).bytes);
}

TEST(DeviceLively, TemperatureWandersSlowlyWithinItsRange) {
    DeviceBus bus(livelyBus(idsFromTo(1, 20)));
    for (const Device& dev : bus.devices()) {
        SCOPED_TRACE(dev.userId());
        double lo = 100, hi = -100, previous = dev.meter.temperatureAt(SimTime{0});
        for (SimTime t{0}; t < std::chrono::hours(1); t += std::chrono::seconds(10)) {
            const double c = dev.meter.temperatureAt(t);
            lo = std::min(lo, c);
            hi = std::max(hi, c);
            EXPECT_LT(std::abs(c - previous), 0.6) << "a heat sink does not jump";
            previous = c;
        }
        EXPECT_GE(lo, 25.0);
        EXPECT_LT(hi, ThresholdCelsius(dev.thresholdIndex()));
        EXPECT_GE(hi - lo, 3.0) << "within an hour it must have wandered";
    }
    // And the wire shows it: some unit reads another temperature ten minutes on.
    int changed = 0;
    for (int id = 1; id <= 20; ++id)
        changed +=
            celsiusOf(meterOf(bus, id, SimTime{0})) != celsiusOf(meterOf(bus, id, 10 * kMinute));
    EXPECT_GE(changed, 5);
}

TEST(DeviceLively, LimiterAttenuatesForAWhileAndLetsGo) {
    DeviceBus bus(livelyBus({3, 11}));
    for (int id : {3, 11}) {
        SCOPED_TRACE(id);
        // Sampled each second over ten minutes: it must come on and go off again, and
        // stay off most of the time.
        int on = 0, onsets = 0, last = 0;
        for (int s = 0; s < 600; ++s) {
            const int att = meterOf(bus, id, std::chrono::seconds(s)).attenuation;
            EXPECT_LE(att, 6);
            on += att > 0;
            onsets += att > 0 && last == 0;
            last = att;
        }
        EXPECT_GE(onsets, 3);
        EXPECT_GT(on, 8 * onsets - 8);
        EXPECT_LT(on, 300);
    }
}

TEST(DeviceLively, WithoutTheOptionEveryUnitIsAlike) {
    DeviceBus bus(livelyBus({1, 2, 3}, false));
    const auto first = meterOf(bus, 1, std::chrono::seconds(30));
    for (int id : {2, 3}) {
        const auto m = meterOf(bus, id, std::chrono::seconds(30));
        EXPECT_EQ(m.reading, first.reading);
        EXPECT_EQ(m.values, first.values);
        EXPECT_EQ(currentGroupOf(bus, id), 1);
        EXPECT_EQ(currentGroupOf(bus, id, std::chrono::hours(1)), 1) << "still, an hour on";
        EXPECT_EQ(namesOf(bus, id), namesOf(bus, 1));
    }
    for (int s = 0; s < 600; s += 7)
        EXPECT_EQ(meterOf(bus, 2, std::chrono::seconds(s)).attenuation, 0);
}

TEST(DeviceLively, OffBusUnitIsSilentInItsWindowOnly) {
    BusOptions o = livelyBus({1, 2});
    o.faults.offBus.push_back(
        {.id = 2, .after = std::chrono::seconds(10), .length = std::chrono::seconds(5)});
    DeviceBus bus(o);
    struct Case {
        int id;
        SimTime at;
        bool answers;
    };
    using std::chrono::milliseconds;
    const Case cases[] = {
        {2, milliseconds(9'999), true},   {2, milliseconds(10'000), false},
        {2, milliseconds(14'999), false}, {2, milliseconds(15'000), true},
        {1, milliseconds(12'000), true},  {2, milliseconds(60'000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.id << " at " << c.at.count() << " us");
        const Bytes r = roundTrip(
            bus, readRequest(static_cast<std::uint8_t>(c.id - 1), protocol::CmdVersion), c.at);
        EXPECT_EQ(!r.empty(), c.answers) << hex(r);
    }
    // Off the bus it does not hear either: a name written then is not taken.
    bus.receive(nameWrite(1, 1, "Missed"), std::chrono::seconds(11));
    bus.receive(nameWrite(1, 2, "Heard"), std::chrono::seconds(16));
    EXPECT_EQ(namesOf(bus, 2).find("Missed"), std::string::npos);
    EXPECT_NE(namesOf(bus, 2).find("Heard"), std::string::npos);
}

TEST(DeviceLively, FrontPanelRecallsAnotherPresetNowAndThen) {
    DeviceBus bus(livelyBus({4, 9}));
    for (int id : {4, 9}) {
        SCOPED_TRACE(id);
        int changes = 0, last = currentGroupOf(bus, id);
        for (int minute = 1; minute <= 120; ++minute) {
            const SimTime at = minute * kMinute;
            const Bytes r = roundTrip(
                bus, readRequest(static_cast<std::uint8_t>(id - 1), protocol::CmdSystemData), at);
            const auto sys = protocol::DecodeSystemData(r);
            ASSERT_TRUE(sys) << hex(r);
            const int group = sys->bytes[model::SystemData::kCurrentGroup];
            EXPECT_EQ(group, LivelyPresetAt(id, at));
            changes += group != last;
            last = group;
            // What it runs is the preset it reports.
            const Device& dev = *bus.findDevice(id);
            EXPECT_EQ(dev.working.bytes, dev.storedGroup(group).bytes);
        }
        EXPECT_GE(changes, 3) << "two hours at a venue bring a few recalls";
        EXPECT_LE(changes, 24) << "at most one every five minutes";
    }
}
