// Which unit of a bus is asked what next: round-robin, once a round each, the reads by what
// is known of a unit, and a unit that stops answering found offline and asked less often.
#include "model/poll_schedule.h"
#include "model/sensor_scale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using model::HealthEvent;
using model::PollRead;
using model::PollRequest;
using model::PollSchedule;

const PollSchedule::Seen kSeen{std::chrono::seconds(1'800'000'000)};

std::vector<model::UnitIdentity> Units(std::vector<int> ids) {
    std::vector<model::UnitIdentity> u;
    for (int id : ids)
        u.push_back({id, "/dev/ttyUSB0", "unit " + std::to_string(id)});
    return u;
}

// A unit at 30 degrees, its threshold at 60.
const int kCool = model::SensorScale[20];
model::SystemData Threshold60() {
    model::SystemData d;
    d.bytes[model::SystemData::kTemperatureThreshold] = 5;
    return d;
}

// Answers every request the way a unit that is there does.
void Answer(PollSchedule& p, const PollRequest& r) {
    switch (r.read) {
    case PollRead::Meter:
        p.meterIn(r.id, kCool, 0, kSeen);
        break;
    case PollRead::SystemData:
        p.systemDataIn(r.id, Threshold60(), kSeen);
        break;
    case PollRead::Names:
        p.namesIn(r.id, model::PresetNames{}, kSeen);
        break;
    }
}

// The ids asked by `count` calls of next() at `now`, each answered.
std::vector<int> Round(PollSchedule& p, int count, PollSchedule::Ms now = 0) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
        const auto r = p.next(now);
        if (!r)
            break;
        ids.push_back(r->id);
        Answer(p, *r);
    }
    return ids;
}

} // namespace

TEST(PollSchedule, RoundRobinEachUnitOnceARoundTheEditedOneAside) {
    PollSchedule p;
    p.setUnits(Units({3, 7, 9, 12}));
    EXPECT_EQ(Round(p, 8), (std::vector<int>{3, 7, 9, 12, 3, 7, 9, 12}));
    p.setExcluded(9);
    EXPECT_EQ(Round(p, 6), (std::vector<int>{3, 7, 12, 3, 7, 12}));
    // A new list keeps the round's place where it can and what was known of a unit.
    p.setUnits(Units({12, 3}));
    EXPECT_EQ(Round(p, 2), (std::vector<int>{12, 3}));
    EXPECT_TRUE(p.status(3)->online);
    EXPECT_FALSE(p.status(7));
    // Only the edited unit listed: nothing to ask, ever.
    p.setUnits(Units({9}));
    EXPECT_FALSE(p.next(0));
    EXPECT_FALSE(p.nextDue(0));
}

TEST(PollSchedule, ProbesWithMetersThenReadsNamesAndDeviceWideDataAsTheyFallDue) {
    PollSchedule p;
    p.setUnits(Units({5}));
    auto ask = [&](PollSchedule::Ms now) {
        const auto r = p.next(now);
        EXPECT_TRUE(r);
        if (r)
            Answer(p, *r);
        return r ? r->read : PollRead::Meter;
    };
    EXPECT_EQ(ask(0), PollRead::Meter); // not heard yet: the short request first
    EXPECT_EQ(ask(1), PollRead::Names);
    EXPECT_EQ(ask(2), PollRead::SystemData);
    EXPECT_EQ(ask(3), PollRead::Meter);
    EXPECT_EQ(ask(59'000), PollRead::Meter);
    EXPECT_EQ(ask(60'002), PollRead::SystemData) << "every minute";
    EXPECT_EQ(ask(60'003), PollRead::Meter);
    p.recalled(5);
    EXPECT_EQ(ask(60'004), PollRead::SystemData) << "after a recall";
    p.saved(5);
    EXPECT_EQ(ask(60'005), PollRead::Names) << "after a save";
    EXPECT_EQ(ask(60'006), PollRead::Meter);
    // A lost read of the device-wide data is asked again at the next turn.
    p.recalled(5);
    ASSERT_EQ(p.next(60'007)->read, PollRead::SystemData);
    p.unanswered(5, 60'007);
    EXPECT_EQ(ask(60'008), PollRead::SystemData);
    // Not for units not listed.
    p.recalled(6);
    p.saved(6);
    EXPECT_EQ(ask(60'009), PollRead::Meter);
}

TEST(PollSchedule, OfflineAfterTwoMissesThenAskedAfterTwoFourEightUpToSixtySeconds) {
    PollSchedule p;
    p.setUnits(Units({2, 4}));
    Round(p, 6); // both online, names and device-wide data read
    ASSERT_TRUE(p.status(4)->online);

    // Unit 4 stops answering; unit 2 goes on.
    PollSchedule::Ms now = 10'000;
    std::vector<std::vector<HealthEvent>> told;
    std::vector<PollSchedule::Ms> asked4;
    while (now < 400'000) {
        if (const auto r = p.next(now)) {
            if (r->id == 4) {
                asked4.push_back(now);
                told.push_back(p.unanswered(4, now));
            } else {
                Answer(p, *r);
            }
        }
        now += 100;
    }
    ASSERT_GE(told.size(), 3u);
    EXPECT_TRUE(told[0].empty()) << "one miss is not yet offline";
    EXPECT_EQ(told[1], std::vector<HealthEvent>{HealthEvent::Offline});
    for (std::size_t i = 2; i < told.size(); ++i)
        EXPECT_TRUE(told[i].empty()) << "offline is told once";
    EXPECT_FALSE(p.status(4)->online);
    EXPECT_TRUE(p.status(4)->lastSeen) << "what it told last is kept";
    std::vector<PollSchedule::Ms> gaps;
    for (std::size_t i = 2; i < asked4.size(); ++i)
        gaps.push_back(asked4[i] - asked4[i - 1]);
    const std::vector<PollSchedule::Ms> expected = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
    ASSERT_GE(gaps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(gaps[i], expected[i]) << "gap " << i;
    // An offline unit is probed with its meters; an answer brings it back, told once.
    const auto probe = [&] {
        std::optional<PollRequest> r;
        while (!(r = p.next(now)) || r->id != 4) {
            if (r)
                Answer(p, *r);
            now += 100;
        }
        return *r;
    }();
    EXPECT_EQ(probe.read, PollRead::Meter);
    EXPECT_EQ(p.meterIn(4, kCool, 0, kSeen), std::vector<HealthEvent>{HealthEvent::Online});
    EXPECT_EQ(p.next(now + 1)->id, 2);
    EXPECT_EQ(p.next(now + 2)->id, 4) << "back in every round";
}

TEST(PollSchedule, AUnitNeverHeardIsToldOfflineOnce) {
    PollSchedule p;
    p.setUnits(Units({8}));
    EXPECT_TRUE(p.unanswered(8, 0).empty());
    EXPECT_EQ(p.unanswered(8, 1), std::vector<HealthEvent>{HealthEvent::Offline});
    EXPECT_EQ(p.status(8)->state, model::UnitState::Offline);
    EXPECT_FALSE(p.status(8)->lastSeen);
}

TEST(PollSchedule, TheLeastIntervalSpacesTheRequestsToOneUnit) {
    PollSchedule p;
    p.setUnits(Units({1, 2}));
    p.setLeastInterval(1000);
    EXPECT_EQ(Round(p, 5, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(p.nextDue(10), 1000);
    EXPECT_FALSE(p.next(999));
    EXPECT_EQ(Round(p, 5, 1000), (std::vector<int>{1, 2}));
}

TEST(PollSchedule, OnceEndsWhenEveryUnitIsReadWholeOrOffline) {
    PollSchedule p;
    p.setUnits(Units({1, 2}));
    p.setOnce(true);
    PollSchedule::Ms now = 0;
    int requests = 0;
    while (!p.settled() && requests < 20) {
        const auto r = p.next(now);
        ASSERT_TRUE(r) << "unsettled, yet nothing to ask";
        ++requests;
        if (r->id == 2)
            p.unanswered(2, now);
        else
            Answer(p, *r);
        ++now;
    }
    EXPECT_TRUE(p.settled());
    EXPECT_EQ(requests, 3 + 2) << "unit 1: meters, names, device-wide data; unit 2: two misses";
    EXPECT_FALSE(p.next(now));
    EXPECT_FALSE(p.nextDue(now));
    const auto all = p.statuses();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].state, model::UnitState::Online);
    EXPECT_EQ(all[0].thresholdCelsius, 60);
    EXPECT_EQ(all[0].temperature->celsius(), 30);
    EXPECT_EQ(all[1].state, model::UnitState::Offline);
}
