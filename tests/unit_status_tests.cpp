// A unit's state from its values, and the health events between two statuses of it.
#include "model/sensor_scale.h"
#include "model/unit_status.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using model::HealthEvent;
using model::UnitState;
using model::UnitStatus;

// Offline is decided first, then hot, then limiting, and online is what remains. Hot begins when
// the threshold is at most 5 above the temperature: 50 - 45 = 5 is hot, 50 - 44 = 6 is not. A
// missing temperature or threshold rules out hot only; attenuation still makes the unit limiting.
TEST(UnitState, EachRuleAtItsEdge) {
    struct Case {
        const char* name;
        bool online;
        std::optional<int> celsius;
        std::optional<int> threshold;
        int attenuationDb;
        UnitState state;
    };
    const Case cases[] = {
        {"well below the threshold", true, 40, 50, 0, UnitState::Online},
        {"just more than 5 below", true, 44, 50, 0, UnitState::Online},
        {"exactly 5 below", true, 45, 50, 0, UnitState::Hot},
        {"at the threshold", true, 50, 50, 0, UnitState::Hot},
        {"over the threshold", true, 62, 50, 0, UnitState::Hot},
        {"attenuation 0", true, 30, 50, 0, UnitState::Online},
        {"attenuation 1", true, 30, 50, 1, UnitState::Limiting},
        {"hot beats limiting", true, 56, 50, 6, UnitState::Hot},
        {"offline beats hot", false, 62, 50, 0, UnitState::Offline},
        {"offline beats limiting", false, 30, 50, 3, UnitState::Offline},
        {"offline with nothing known", false, std::nullopt, std::nullopt, 0, UnitState::Offline},
        {"no threshold known is not hot", true, 68, std::nullopt, 0, UnitState::Online},
        {"no temperature known is not hot", true, std::nullopt, 50, 2, UnitState::Limiting},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model::StateOf(c.online, c.celsius, c.threshold, c.attenuationDb), c.state)
            << c.name;
}

TEST(UnitState, SortingByStateShowsTroubleFirst) {
    std::vector<UnitState> states = {UnitState::Online, UnitState::Limiting, UnitState::Offline,
                                     UnitState::Hot};
    // The sort uses the enumerators' own order, so reordering UnitState changes what comes first.
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, (std::vector<UnitState>{UnitState::Offline, UnitState::Hot,
                                              UnitState::Limiting, UnitState::Online}));
}

// Entries 0 and 30 stand for everything beyond the ends of the range and read as ">=70" and
// "<=10". Between them an entry is 70 less two degrees for each step: 15 gives 70 - 30 = 40.
TEST(UnitStatus, TemperatureReadsAsTheMonitoringBoxShowsIt) {
    const std::pair<int, const char*> rows[] = {
        {0, ">=70"}, {1, "68"}, {15, "40"}, {29, "12"}, {30, "<=10"}};
    for (auto [entry, text] : rows) {
        const model::SensorTemperatureValue t{entry};
        EXPECT_EQ(t.text(), text) << entry;
        EXPECT_EQ(t.celsius(), model::SensorTemperature(entry)) << entry;
    }
}

// A status of unit 7 that answers at so many degrees against a threshold of 50.
UnitStatus At(int celsius, int attenuationDb = 0, int preset = 1) {
    UnitStatus s;
    s.id = 7;
    s.online = true;
    // This turns degrees back into an entry, and the division drops a remainder. With a top of 70,
    // 44 gives entry 13 and reads 44 again, but 45 would give entry 12, which is 46. Pass even
    // degrees.
    s.temperature = model::SensorTemperatureValue{(model::kSensorTopCelsius - celsius) / 2};
    s.thresholdCelsius = 50;
    s.attenuationDb = attenuationDb;
    s.preset = model::CurrentPreset{preset, "Main"};
    // The state is worked out from the fields above, so it has to be set after them.
    s.state = model::StateOf(s);
    return s;
}

UnitStatus Gone(const UnitStatus& s) {
    return model::UnansweredStatus(s);
}

UnitStatus Named(UnitStatus s, std::optional<std::string> name) {
    // The status is a copy, so the caller's stays as it was. It must have a preset, since the name
    // is written through the optional without a check.
    s.preset->name = std::move(name);
    return s;
}

// The lists are compared in order: online or offline first, then hot or cool, then limiting or
// unlimited, then preset. Going offline is reported alone, and two offline statuses give nothing
// even if their values differ. A unit that comes back reports hot and limiting afresh, but its
// preset is compared with the one it had before it was lost.
TEST(HealthEvents, EachTransitionAndNoChange) {
    using E = HealthEvent;
    struct Case {
        const char* name;
        UnitStatus before;
        UnitStatus after;
        std::vector<HealthEvent> events;
    };
    UnitStatus unknownPreset = At(40);
    // Here the whole preset is missing, while Named with nullopt keeps the number and drops only
    // the name. Learning either is no change of preset.
    unknownPreset.preset.reset();
    // Heat and limiting are followed separately. At(56, 6) has the single state Hot, yet it must
    // also report Limiting, so comparing the two states would not be enough. Passing the threshold
    // itself reports nothing: 48 and 50 are both within 5 of it.
    const Case cases[] = {
        {"no change", At(40), At(40), {}},
        {"two degrees warmer, still cool", At(40), At(42), {}},
        {"still hot", At(48), At(50), {}},
        {"still limiting", At(56, 6), At(58, 8), {}},
        {"goes offline", At(40), Gone(At(40)), {E::Offline}},
        {"a hot unit goes offline: only offline", At(56, 6), Gone(At(56, 6)), {E::Offline}},
        {"stays offline", Gone(At(40)), Gone(At(56, 6, 3)), {}},
        {"comes online", Gone(At(40)), At(40), {E::Online}},
        {"comes online hot and limiting",
         Gone(At(40)),
         At(56, 6),
         {E::Online, E::Hot, E::Limiting}},
        {"comes online as hot as it left", Gone(At(48)), At(48), {E::Online, E::Hot}},
        {"comes online on another preset",
         Gone(At(40, 0, 1)),
         At(40, 0, 4),
         {E::Online, E::Preset}},
        {"becomes hot within 5 below", At(44), At(46), {E::Hot}},
        {"cools", At(46), At(44), {E::Cool}},
        {"begins limiting", At(30), At(30, 1), {E::Limiting}},
        {"stops limiting", At(30, 1), At(30), {E::Unlimited}},
        {"hot and limiting at once", At(40), At(56, 6), {E::Hot, E::Limiting}},
        {"cools and stops limiting", At(56, 6), At(40), {E::Cool, E::Unlimited}},
        {"another preset", At(40, 0, 1), At(40, 0, 2), {E::Preset}},
        {"the preset renamed", At(40), Named(At(40), "Speech"), {E::Preset}},
        {"the name learnt", Named(At(40), std::nullopt), At(40), {}},
        {"the preset learnt", unknownPreset, At(40), {}},
        {"every change of a busy tick",
         At(30, 0, 1),
         At(56, 6, 2),
         {E::Hot, E::Limiting, E::Preset}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model::HealthEvents(c.before, c.after), c.events) << c.name;
}

TEST(HealthEvents, AUnitHeardForTheFirstTimeAndLost) {
    const UnitStatus unseen = model::UnseenStatus({7, "tcp://10.0.0.9:4001", "Delay tower"});
    EXPECT_FALSE(unseen.online);
    EXPECT_EQ(unseen.state, UnitState::Offline);
    EXPECT_FALSE(unseen.lastSeen);
    EXPECT_EQ(unseen.bus, "tcp://10.0.0.9:4001");
    EXPECT_EQ(unseen.name, "Delay tower");

    UnitStatus hot = At(56, 6);
    // Some time other than the default is set, so that the comparison with the lost status below
    // shows that the time was carried over.
    hot.lastSeen = std::chrono::system_clock::time_point{} + std::chrono::hours(1);
    // The unit now has preset 1 where the unseen status had none, and no Preset event is expected
    // for that.
    EXPECT_EQ(
        model::HealthEvents(unseen, hot),
        (std::vector<HealthEvent>{HealthEvent::Online, HealthEvent::Hot, HealthEvent::Limiting}));

    const UnitStatus lost = model::UnansweredStatus(hot);
    EXPECT_EQ(lost.state, UnitState::Offline);
    EXPECT_EQ(lost.lastSeen, hot.lastSeen) << "last seen stays when the unit was seen";
    EXPECT_EQ(lost.temperature, hot.temperature) << "what it told last is kept";
    EXPECT_EQ(model::HealthEvents(hot, lost), std::vector<HealthEvent>{HealthEvent::Offline});
}

} // namespace
