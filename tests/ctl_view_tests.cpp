// How tq710ctl's status and watch show a unit: the JSON fields, the table and the line of a
// change, for what a unit has told and what it has not.
#include "service/unit_json.h"
#include "unit_view.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using model::UnitState;
using model::UnitStatus;

namespace {

using namespace std::chrono;

// 2027-01-02T23:41:07.123Z
const system_clock::time_point kSeen =
    sys_days{year{2027} / January / 2} + hours{23} + minutes{41} + seconds{7} + milliseconds{123};

// Entry 14 of the sensor is 42 degrees.
UnitStatus Answered() {
    // Gives each test its own copy to alter. A test that changes a reading has to compute the
    // state again, because the copy carries over the one derived here.
    UnitStatus s;
    s.id = 12;
    s.bus = "/dev/ttyUSB0";
    s.name = "Left main";
    s.online = true;
    s.temperature = model::SensorTemperatureValue{14};
    s.thresholdCelsius = 60;
    s.attenuationDb = 0;
    s.preset = model::CurrentPreset{3, std::string("Evening")};
    s.lastSeen = kSeen;
    // Comes last because the state is derived from the fields set above: 42 degrees against a
    // threshold of 60, with 0 dB of attenuation, gives online.
    s.state = model::StateOf(s);
    return s;
}

// QJsonObject keeps its keys sorted, so the expected strings list them alphabetically, whatever
// order the fields were inserted in.
QByteArray Compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(CtlView, TimesAreIso8601InUtcWithMilliseconds) {
    EXPECT_EQ(ctl::IsoTime(kSeen), QStringLiteral("2027-01-02T23:41:07.123Z"));
    // The epoch has no fraction of a second, yet the three digits must still be written, so that
    // every time has the same width.
    EXPECT_EQ(ctl::IsoTime(system_clock::time_point{}), QStringLiteral("1970-01-01T00:00:00.000Z"));
}

TEST(CtlView, WordsOfStatesAndEvents) {
    EXPECT_EQ(ctl::StateWord(UnitState::Offline), QStringLiteral("offline"));
    EXPECT_EQ(ctl::StateWord(UnitState::Hot), QStringLiteral("hot"));
    EXPECT_EQ(ctl::StateWord(UnitState::Limiting), QStringLiteral("limiting"));
    EXPECT_EQ(ctl::StateWord(UnitState::Online), QStringLiteral("online"));
    const std::pair<model::HealthEvent, const char*> events[] = {
        {model::HealthEvent::Online, "online"},     {model::HealthEvent::Offline, "offline"},
        {model::HealthEvent::Hot, "hot"},           {model::HealthEvent::Cool, "cool"},
        {model::HealthEvent::Limiting, "limiting"}, {model::HealthEvent::Unlimited, "unlimited"},
        {model::HealthEvent::Preset, "preset"}};
    for (const auto& [event, word] : events)
        EXPECT_EQ(ctl::EventWord(event), QLatin1String(word));
}

// Every field, each null while the unit has not told it: the attenuation too, which comes
// with the temperature.
TEST(CtlView, JsonHasEveryFieldAndNullForWhatIsNotKnown) {
    // The temperature is a string while the threshold is a number, because the ends of the
    // sensor's range give a bound such as ">=70" and not a plain figure.
    EXPECT_EQ(Compact(service::UnitJson(Answered())),
              QByteArray(R"({"attenuation_db":0,"bus":"/dev/ttyUSB0","id":12,)"
                         R"("last_seen":"2027-01-02T23:41:07.123Z","name":"Left main",)"
                         R"("online":true,"preset":{"name":"Evening","number":3},)"
                         R"("state":"online","temperature":"42","threshold":60})"));
    // The id and bus are known before the unit ever answers. Online and state are not null here
    // either: they read false and "offline".
    EXPECT_EQ(Compact(service::UnitJson(model::UnseenStatus({4, "tcp://gw:4001", ""}))),
              QByteArray(R"({"attenuation_db":null,"bus":"tcp://gw:4001","id":4,)"
                         R"("last_seen":null,"name":null,"online":false,"preset":null,)"
                         R"("state":"offline","temperature":null,"threshold":null})"));

    // Hot at the top of the sensor, limiting, the preset's name not read yet.
    UnitStatus hot = Answered();
    // Entry 0 reads ">=70", which is past the threshold of 60.
    hot.temperature = model::SensorTemperatureValue{0};
    // With 6 dB the unit is limiting as well as hot; the state expected below shows that hot wins.
    hot.attenuationDb = 6;
    // Only the name goes. The preset must stay an object with its number and a null name, and not
    // become null itself.
    hot.preset->name.reset();
    // Without this the copy would still say online, as derived from 42 degrees and 0 dB.
    hot.state = model::StateOf(hot);
    const QJsonObject o = service::UnitJson(hot);
    EXPECT_EQ(o[QStringLiteral("state")].toString(), QStringLiteral("hot"));
    EXPECT_EQ(o[QStringLiteral("temperature")].toString(), QStringLiteral(">=70"));
    EXPECT_EQ(o[QStringLiteral("attenuation_db")].toInt(), 6);
    EXPECT_EQ(Compact(o[QStringLiteral("preset")].toObject()),
              QByteArray(R"({"name":null,"number":3})"));

    // An offline unit keeps what it told last, and when.
    const QJsonObject gone = service::UnitJson(model::UnansweredStatus(Answered()));
    EXPECT_EQ(gone[QStringLiteral("state")].toString(), QStringLiteral("offline"));
    EXPECT_EQ(gone[QStringLiteral("last_seen")].toString(),
              QStringLiteral("2027-01-02T23:41:07.123Z"));
}

TEST(CtlView, TableColumnsAreAsWideAsTheirWidestCell) {
    // The id of three digits makes the ID column wider than its heading: "250" plus a gap of two
    // spaces gives five characters. THRESHOLD shows the opposite case, where the heading is the
    // widest cell. The last column is not padded, so no line ends in spaces.
    UnitStatus unnamed = model::UnseenStatus({250, "/dev/ttyUSB0", ""});
    EXPECT_EQ(
        ctl::UnitTable({Answered(), unnamed}),
        QStringLiteral("ID   NAME       BUS           STATE    TEMP   THRESHOLD  ATTEN  PRESET     "
                       "LAST SEEN\n"
                       "12   Left main  /dev/ttyUSB0  online   42 °C  60 °C      0 dB   3 Evening  "
                       "2027-01-02T23:41:07.123Z\n"
                       "250  -          /dev/ttyUSB0  offline  -      -          -      -          "
                       "never\n"));
}

TEST(CtlView, LinesSayWhoAndHowItIs) {
    EXPECT_EQ(ctl::UnitWho(Answered()), QStringLiteral("unit 12 \"Left main\" on /dev/ttyUSB0"));
    EXPECT_EQ(ctl::UnitWho(model::UnseenStatus({3, "./bus", ""})),
              QStringLiteral("unit 3 on ./bus"));
    EXPECT_EQ(ctl::UnitSummary(Answered()),
              QStringLiteral("online, 42 °C (threshold 60 °C), 0 dB, preset 3 Evening"));
    // The line for an offline unit leaves out temperature, attenuation and preset, since those
    // would read as current.
    EXPECT_EQ(ctl::UnitSummary(model::UnansweredStatus(Answered())),
              QStringLiteral("offline, last seen 2027-01-02T23:41:07.123Z"));
    EXPECT_EQ(ctl::UnitSummary(model::UnseenStatus({3, "./bus", ""})),
              QStringLiteral("offline, never seen"));
}

// A change is what the unit told, not that it told it again.
TEST(CtlView, AChangeIsNotANewTimeSeen) {
    UnitStatus later = Answered();
    later.lastSeen = kSeen + seconds{5};
    // Both sides have the time taken out; compared whole, the five seconds alone would make them
    // differ.
    EXPECT_EQ(ctl::WithoutLastSeen(later), ctl::WithoutLastSeen(Answered()));
    // The state is deliberately not derived again, so the reading by itself has to make the two
    // unequal.
    later.temperature = model::SensorTemperatureValue{13};
    EXPECT_NE(ctl::WithoutLastSeen(later), ctl::WithoutLastSeen(Answered()));
}
