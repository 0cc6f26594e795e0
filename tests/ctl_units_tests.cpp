// status and watch of several units against dspsim's lively units, some of which leave the
// bus for a while: what each unit's status holds, how a site file gives the buses, and how
// watch tells the changes and ends.
#include "ctl_process.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>

using ctltest::Bus;
using ctltest::RunCtl;

namespace {

// The unit's status at real pacing: the polls' replies are awaited a pump tick, which a
// loaded machine keeps to; the polls send their requests back to back, so this is quick.
constexpr double kRealPacing = 0;

const QStringList kStatusFields = {
    QStringLiteral("attenuation_db"), QStringLiteral("bus"),   QStringLiteral("id"),
    QStringLiteral("last_seen"),      QStringLiteral("name"),  QStringLiteral("online"),
    QStringLiteral("preset"),         QStringLiteral("state"), QStringLiteral("temperature"),
    QStringLiteral("threshold")};

const QRegularExpression
    kIsoTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));

QJsonObject Json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// An ISO time of the last minute, as a unit just seen has.
bool Recent(const QJsonValue& time) {
    if (!kIsoTime.match(time.toString()).hasMatch())
        return false;
    const QDateTime t = QDateTime::fromString(time.toString(), Qt::ISODateWithMs);
    const qint64 age = t.msecsTo(QDateTime::currentDateTimeUtc());
    return t.isValid() && age >= -1000 && age < 60000;
}

// A unit that answered: every field known, as dspsim's lively unit has it.
void ExpectAnswered(const QJsonObject& u, int id, const QString& bus) {
    SCOPED_TRACE(QJsonDocument(u).toJson().toStdString());
    EXPECT_EQ(u.keys(), kStatusFields);
    EXPECT_EQ(u[QStringLiteral("id")].toInt(), id);
    EXPECT_EQ(u[QStringLiteral("bus")].toString(), bus);
    EXPECT_EQ(u[QStringLiteral("online")], QJsonValue(true));
    const std::set<QString> online = {QStringLiteral("online"), QStringLiteral("hot"),
                                      QStringLiteral("limiting")};
    EXPECT_TRUE(online.count(u[QStringLiteral("state")].toString()));
    EXPECT_TRUE(u[QStringLiteral("temperature")].toString().contains(
        QRegularExpression(QStringLiteral("^(>=70|<=10|[1-6]\\d)$"))));
    EXPECT_TRUE(u[QStringLiteral("threshold")].isDouble());
    EXPECT_TRUE(u[QStringLiteral("attenuation_db")].isDouble());
    const QJsonObject preset = u[QStringLiteral("preset")].toObject();
    EXPECT_GE(preset[QStringLiteral("number")].toInt(), 1);
    EXPECT_LE(preset[QStringLiteral("number")].toInt(), 20);
    EXPECT_FALSE(preset[QStringLiteral("name")].toString().isEmpty());
    EXPECT_TRUE(Recent(u[QStringLiteral("last_seen")]));
}

// The name of a unit's current preset as preset list reads it.
QString CurrentPresetName(const Bus& bus, int id) {
    const auto r = bus.ctl({QStringLiteral("--id"), QString::number(id), QStringLiteral("--json"),
                            QStringLiteral("preset"), QStringLiteral("list")});
    for (const QJsonValue& slot : Json(r.out)[QStringLiteral("result")].toArray())
        if (slot[QStringLiteral("current")].toBool())
            return slot[QStringLiteral("name")].toString();
    return {};
}

int RequestsTo(const Bus& bus, std::uint8_t wireId) {
    int n = 0;
    for (const ctltest::Bytes& f : bus.received())
        n += f.size() > protocol::kOffDeviceId && f[protocol::kOffDeviceId] == wireId;
    return n;
}

// tq710ctl running until the test interrupts it, its standard output read a line at a time.
class Running {
public:
    explicit Running(const QStringList& args) {
        p_.setProgram(QStringLiteral(TQ710CTL_PATH));
        p_.setArguments(args);
        p_.start();
        p_.waitForStarted(5000);
    }
    ~Running() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(3000);
        }
    }
    // The next line of its output; empty when none came within the time or it ended.
    QByteArray line(int timeoutMs = 30000) {
        while (!p_.canReadLine()) {
            if (p_.state() == QProcess::NotRunning || !p_.waitForReadyRead(timeoutMs))
                return p_.canReadLine() ? p_.readLine() : QByteArray();
        }
        return p_.readLine();
    }
    // Only while it runs: a process id of 0 would signal the test's own process group.
    void interrupt() const {
        if (p_.state() == QProcess::Running && p_.processId() > 0)
            ::kill(static_cast<pid_t>(p_.processId()), SIGINT);
    }
    // Its exit code, or -1 when it did not end by itself.
    int finish(int timeoutMs = 20000) {
        if (!p_.waitForFinished(timeoutMs) || p_.exitStatus() != QProcess::NormalExit)
            return -1;
        return p_.exitCode();
    }
    QString err() { return QString::fromUtf8(p_.readAllStandardError()); }

private:
    QProcess p_;
};

} // namespace

// Three lively units and an id nobody has: the three with all they told, the fourth offline
// with nothing known, and exit status 1 naming it.
TEST(Units, StatusReadsEveryListedUnitAndFindsTheAbsentOneOffline) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1-3"), QStringLiteral("--lively")});
    const auto r = bus.ctl({QStringLiteral("--json"), QStringLiteral("status"),
                            QStringLiteral("--ids"), QStringLiteral("1-4")},
                           kRealPacing);
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: 1 of 4 units offline: 4\n"));
    const QJsonObject doc = Json(r.out);
    EXPECT_EQ(doc[QStringLiteral("command")].toString(), QStringLiteral("status"));
    EXPECT_EQ(doc[QStringLiteral("port")].toString(), bus.port());
    EXPECT_TRUE(doc[QStringLiteral("id")].isNull());
    const QJsonArray units = doc[QStringLiteral("result")].toArray();
    ASSERT_EQ(units.size(), 4) << r.out.toStdString();
    for (int id = 1; id <= 3; ++id)
        ExpectAnswered(units[id - 1].toObject(), id, bus.port());
    // Each unit's preset has its own name, the one its slot holds.
    EXPECT_EQ(units[1][QStringLiteral("preset")][QStringLiteral("name")].toString(),
              CurrentPresetName(bus, 2));
    EXPECT_NE(units[0][QStringLiteral("preset")][QStringLiteral("name")],
              units[1][QStringLiteral("preset")][QStringLiteral("name")]);

    const QJsonObject absent = units[3].toObject();
    EXPECT_EQ(absent.keys(), kStatusFields);
    EXPECT_EQ(absent[QStringLiteral("id")].toInt(), 4);
    EXPECT_EQ(absent[QStringLiteral("online")], QJsonValue(false));
    EXPECT_EQ(absent[QStringLiteral("state")].toString(), QStringLiteral("offline"));
    for (const char* unknown :
         {"name", "temperature", "threshold", "attenuation_db", "preset", "last_seen"})
        EXPECT_TRUE(absent[QLatin1String(unknown)].isNull()) << unknown;
    // Two requests unanswered make it offline, and a single read asks it no more.
    EXPECT_EQ(RequestsTo(bus, 3), 2);
}

// The table: a header and a row a unit; every unit online is success. Without --ids, the unit
// of --id.
TEST(Units, StatusPrintsATableAndSucceedsWhenAllAreOnline) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1-3"), QStringLiteral("--lively")});
    const auto r = bus.ctl(
        {QStringLiteral("status"), QStringLiteral("--ids"), QStringLiteral("1,3")}, kRealPacing);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[0].contains(QRegularExpression(
        QStringLiteral("^ID +NAME +BUS +STATE +TEMP +THRESHOLD +ATTEN +PRESET +LAST SEEN$"))))
        << lines[0].toStdString();
    for (int row = 1; row <= 2; ++row)
        EXPECT_TRUE(lines[row].contains(QRegularExpression(
            QStringLiteral("^%1 +- +%2 +(online|hot|limiting) +(>=70|<=10|\\d+) °C +\\d+ °C +"
                           "\\d+ dB +\\d+ .+ +\\d{4}-\\d\\d-\\d\\dT[\\d:.]+Z$")
                .arg(row == 1 ? 1 : 3)
                .arg(QRegularExpression::escape(bus.port())))))
            << lines[row].toStdString();

    const auto one = bus.ctl({QStringLiteral("--id"), QStringLiteral("2"), QStringLiteral("--json"),
                              QStringLiteral("status")},
                             kRealPacing);
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    const QJsonArray units = Json(one.out)[QStringLiteral("result")].toArray();
    ASSERT_EQ(units.size(), 1) << one.out.toStdString();
    ExpectAnswered(units[0].toObject(), 2, bus.port());
}

// A site of two buses: each bus polled through its own port at once, the units named as the
// file names them.
TEST(Units, StatusReadsTheBusesAndNamesOfASite) {
    const Bus stage({QStringLiteral("--ids"), QStringLiteral("1,2"), QStringLiteral("--lively")});
    const Bus balcony({QStringLiteral("--ids"), QStringLiteral("5"), QStringLiteral("--lively")});
    const QString site = stage.file(QStringLiteral("venue.tq710site"));
    ASSERT_TRUE(ctltest::WriteFile(site, QStringLiteral(R"({"version": 1,
  "buses": [{"name": "stage", "location": "%1"}, {"name": "balcony", "location": "%2"}],
  "units": [{"bus": "balcony", "id": 5, "name": "Delay ring", "notes": ""},
            {"bus": "stage", "id": 2, "name": "Left main", "notes": "hung at 6 m"}]})")
                                             .arg(stage.port(), balcony.port())
                                             .toStdString()));
    const auto r = RunCtl(
        {QStringLiteral("--json"), QStringLiteral("status"), QStringLiteral("--site"), site});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject doc = Json(r.out);
    // Several buses: the envelope has no one port.
    EXPECT_TRUE(doc[QStringLiteral("port")].isNull()) << r.out.toStdString();
    const QJsonArray units = doc[QStringLiteral("result")].toArray();
    ASSERT_EQ(units.size(), 2) << r.out.toStdString();
    ExpectAnswered(units[0].toObject(), 2, stage.port());
    EXPECT_EQ(units[0][QStringLiteral("name")].toString(), QStringLiteral("Left main"));
    ExpectAnswered(units[1].toObject(), 5, balcony.port());
    EXPECT_EQ(units[1][QStringLiteral("name")].toString(), QStringLiteral("Delay ring"));
    // Each bus carried the requests of its own unit only.
    EXPECT_EQ(RequestsTo(stage, 0), 0);
    EXPECT_GT(RequestsTo(stage, 1), 0);
    EXPECT_EQ(RequestsTo(balcony, 4), static_cast<int>(balcony.received().size()));
    EXPECT_GT(RequestsTo(balcony, 4), 0);
}

// What status and watch refuse, before any port is opened: a usage error exits 2, a site file
// that cannot be used 1, each with the reason.
TEST(Units, RefusesBadListsIntervalsAndSiteFiles) {
    const QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.tq710site"));
    ASSERT_TRUE(ctltest::WriteFile(bad, R"({"version": 1, "buses": [{"name": "a",
        "location": "/dev/ttyUSB0"}], "units": [{"bus": "a", "id": 300}]})"));
    const QString broken = dir.filePath(QStringLiteral("broken.tq710site"));
    ASSERT_TRUE(ctltest::WriteFile(broken, "{\"version\": 1,\n \"buses\": [}"));
    const QString empty = dir.filePath(QStringLiteral("empty.tq710site"));
    ASSERT_TRUE(ctltest::WriteFile(empty, R"({"version": 1, "buses": [], "units": []})"));
    const QString missing = dir.filePath(QStringLiteral("missing.tq710site"));
    struct Case {
        QStringList args;
        int exitCode;
        QString err; // the start of its line
    };
    const QString port = QStringLiteral("/nonexistent/bus");
    const Case cases[] = {
        {{QStringLiteral("status"), QStringLiteral("--ids"), QStringLiteral("0-3")},
         2,
         QStringLiteral("tq710ctl: --ids: \"0-3\": 0 is not a device id from 1 to 250\n")},
        {{QStringLiteral("status"), QStringLiteral("--ids"), QStringLiteral("5-3")},
         2,
         QStringLiteral("tq710ctl: --ids: \"5-3\" runs backwards")},
        {{QStringLiteral("watch"), QStringLiteral("--ids"), QStringLiteral("1,,2")},
         2,
         QStringLiteral("tq710ctl: --ids: part 2 of the id list is empty\n")},
        {{QStringLiteral("status"), QStringLiteral("--ids"), QStringLiteral("1-251")},
         2,
         QStringLiteral("tq710ctl: --ids: \"1-251\": 251 is not a device id")},
        {{QStringLiteral("watch"), QStringLiteral("--interval"), QStringLiteral("0")},
         2,
         QStringLiteral("tq710ctl: --interval: expected a number of seconds above 0")},
        {{QStringLiteral("watch"), QStringLiteral("--interval"), QStringLiteral("-1")},
         2,
         QStringLiteral("tq710ctl: --interval: expected a number of seconds above 0")},
        {{QStringLiteral("watch"), QStringLiteral("--interval"), QStringLiteral("soon")},
         2,
         QStringLiteral("tq710ctl: --interval: expected a number of seconds above 0")},
        {{QStringLiteral("watch"), QStringLiteral("--interval"), QStringLiteral("nan")},
         2,
         QStringLiteral("tq710ctl: --interval: expected a number of seconds above 0")},
        {{QStringLiteral("status"), QStringLiteral("--interval"), QStringLiteral("1")},
         2,
         QStringLiteral("tq710ctl: --interval belongs to watch, not to status")},
        {{QStringLiteral("info"), QStringLiteral("--ids"), QStringLiteral("1")},
         2,
         QStringLiteral(
             "tq710ctl: --ids belongs to status, watch, check, reference and serve, not to info")},
        {{QStringLiteral("status"), QStringLiteral("--ids"), QStringLiteral("1"),
          QStringLiteral("--site"), bad},
         2,
         QStringLiteral("tq710ctl: give --ids or --site, not both")},
        {{QStringLiteral("--id"), QStringLiteral("2"), QStringLiteral("watch"),
          QStringLiteral("--ids"), QStringLiteral("1")},
         2,
         QStringLiteral("tq710ctl: give --id or --ids, not both")},
        {{QStringLiteral("--broadcast"), QStringLiteral("status")},
         2,
         QStringLiteral("tq710ctl: status only reads from the units; it is never broadcast")},
        {{QStringLiteral("status"), QStringLiteral("now")},
         2,
         QStringLiteral("tq710ctl: status: wrong arguments")},
        {{QStringLiteral("--port"), port, QStringLiteral("status"), QStringLiteral("--site"), bad},
         2,
         QStringLiteral("tq710ctl: status: --site gives the buses; give no --port with it")},
        {{QStringLiteral("status"), QStringLiteral("--site"), bad},
         1,
         QStringLiteral("tq710ctl: %1: units[0].id: ").arg(bad)},
        {{QStringLiteral("watch"), QStringLiteral("--site"), broken},
         1,
         QStringLiteral("tq710ctl: %1: line 2, column ").arg(broken)},
        {{QStringLiteral("status"), QStringLiteral("--site"), empty},
         1,
         QStringLiteral("tq710ctl: %1: the site has no units").arg(empty)},
        {{QStringLiteral("status"), QStringLiteral("--site"), missing},
         1,
         QStringLiteral("tq710ctl: cannot open %1: ").arg(missing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const QStringList args =
            c.args.contains(QStringLiteral("--port")) || c.args.contains(QStringLiteral("--site"))
                ? c.args
                : QStringList{QStringLiteral("--port"), port} + c.args;
        const auto r = RunCtl(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

// Unit 2 leaves the bus for a while: watch tells it going offline and coming back, one JSON
// object a line with the time, the event and the unit's whole status; Ctrl+C ends it with 130
// and how long it watched.
TEST(Units, WatchTellsAUnitGoingOfflineAndComingBack) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1-3"), QStringLiteral("--lively"),
                   QStringLiteral("--off-bus"), QStringLiteral("2:2000:1500")});
    Running watch({QStringLiteral("--port"), bus.port(), QStringLiteral("--json"),
                   QStringLiteral("watch"), QStringLiteral("--ids"), QStringLiteral("1-3"),
                   QStringLiteral("--interval"), QStringLiteral("0.2")});
    const std::set<QString> events = {QStringLiteral("online"),   QStringLiteral("offline"),
                                      QStringLiteral("hot"),      QStringLiteral("cool"),
                                      QStringLiteral("limiting"), QStringLiteral("unlimited"),
                                      QStringLiteral("preset"),   QStringLiteral("change")};
    std::vector<QString> unit2; // unit 2's events, in order
    std::set<int> online;       // the units told online
    bool back = false;
    while (!back) {
        const QByteArray line = watch.line();
        ASSERT_FALSE(line.isEmpty()) << "no more lines; unit 2's events so far: " << unit2.size()
                                     << "; " << watch.err().toStdString();
        SCOPED_TRACE(line.toStdString());
        ASSERT_EQ(line.count('\n'), 1);
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(o[QStringLiteral("command")].toString(), QStringLiteral("watch"));
        EXPECT_EQ(o[QStringLiteral("port")].toString(), bus.port());
        const QJsonObject r = o[QStringLiteral("result")].toObject();
        EXPECT_EQ(r.keys().size(), kStatusFields.size() + 2);
        for (const QString& field : kStatusFields)
            EXPECT_TRUE(r.contains(field)) << field.toStdString();
        EXPECT_TRUE(Recent(r[QStringLiteral("time")]));
        const QString event = r[QStringLiteral("event")].toString();
        EXPECT_TRUE(events.count(event)) << event.toStdString();
        const int id = r[QStringLiteral("id")].toInt();
        EXPECT_EQ(o[QStringLiteral("id")].toInt(), id);
        if (event == QLatin1String("online"))
            online.insert(id);
        if (event == QLatin1String("offline") || event == QLatin1String("online")) {
            EXPECT_EQ(r[QStringLiteral("online")].toBool(), event == QLatin1String("online"));
        }
        if (event == QLatin1String("offline")) {
            EXPECT_EQ(r[QStringLiteral("state")].toString(), QStringLiteral("offline"));
        }
        if (id != 2 || (event != QLatin1String("offline") && event != QLatin1String("online")))
            continue;
        unit2.push_back(event);
        back = unit2.size() >= 2 && unit2.back() == QLatin1String("online") &&
               unit2[unit2.size() - 2] == QLatin1String("offline");
    }
    EXPECT_TRUE(online.count(1) && online.count(3));
    watch.interrupt();
    EXPECT_EQ(watch.finish(), 130);
    EXPECT_TRUE(watch.err().contains(QRegularExpression(
        QStringLiteral("^tq710ctl: interrupted; watched 3 units for \\d+\\.\\d s\\n$"))));
}

// The text form: a line per event with the time, the unit, the event and its status.
TEST(Units, WatchPrintsALineAnEventUntilInterrupted) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("7"), QStringLiteral("--lively")});
    Running watch({QStringLiteral("--port"), bus.port(), QStringLiteral("--id"),
                   QStringLiteral("7"), QStringLiteral("watch")});
    const QString first = QString::fromUtf8(watch.line());
    EXPECT_TRUE(first.contains(QRegularExpression(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z  unit 7 on %1  "
                       "online  (online|hot|limiting), (>=70|<=10|\\d+) °C, \\d+ dB\\n$")
            .arg(QRegularExpression::escape(bus.port())))))
        << first.toStdString();
    watch.interrupt();
    EXPECT_EQ(watch.finish(), 130);
    EXPECT_TRUE(watch.err().contains(QRegularExpression(
        QStringLiteral("^tq710ctl: interrupted; watched 1 unit for \\d+\\.\\d s\\n$"))));
}

// The port going away ends watch with the usual line and exit status 1.
TEST(Units, WatchEndsWhenThePortGoesAway) {
    const Bus bus({QStringLiteral("--hangup-after-ms"), QStringLiteral("1500")});
    const auto r =
        bus.ctl({QStringLiteral("watch"), QStringLiteral("--interval"), QStringLiteral("0.1")},
                kRealPacing);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tq710ctl: %1 went away (").arg(bus.port())))
        << r.err.toStdString();
}

// Ctrl+C before every unit was read: nothing is printed as if it were the status, exit 130.
TEST(Units, StatusInterruptedPrintsNoTable) {
    const Bus bus({QStringLiteral("--silent")});
    Running status({QStringLiteral("--port"), bus.port(), QStringLiteral("status"),
                    QStringLiteral("--ids"), QStringLiteral("1-250")});
    // Some requests go unanswered first, so that the poll is well under way.
    for (int i = 0; i < 100 && bus.received().size() < 3; ++i)
        QThread::msleep(50);
    ASSERT_GE(bus.received().size(), 3u);
    status.interrupt();
    EXPECT_EQ(status.finish(), 130);
    EXPECT_EQ(status.err(),
              QStringLiteral("tq710ctl: interrupted before every unit was read; nothing was "
                             "printed\n"));
    EXPECT_TRUE(status.line(1000).isEmpty());
}

// --interval is the least time between two requests to one unit, however fast it answers.
TEST(Units, WatchAsksAUnitNoMoreOftenThanTheInterval) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1,2")});
    Running watch({QStringLiteral("--port"), bus.port(), QStringLiteral("--quiet"),
                   QStringLiteral("watch"), QStringLiteral("--ids"), QStringLiteral("1,2"),
                   QStringLiteral("--interval"), QStringLiteral("0.5")});
    const auto asked = [&](std::uint8_t wireId) {
        std::vector<double> at;
        for (const ctltest::TracedFrame& f : bus.receivedAt())
            if (f.bytes.size() > protocol::kOffDeviceId &&
                f.bytes[protocol::kOffDeviceId] == wireId)
                at.push_back(f.ms);
        return at;
    };
    for (int i = 0; i < 200 && (asked(0).size() < 4 || asked(1).size() < 4); ++i)
        QThread::msleep(50);
    watch.interrupt();
    EXPECT_EQ(watch.finish(), 130);
    for (std::uint8_t wireId : {0, 1}) {
        const std::vector<double> at = asked(wireId);
        ASSERT_GE(at.size(), 4u) << "unit " << wireId + 1;
        // The trace's times are dspsim's, taken when a request is whole: a little slack.
        for (std::size_t i = 1; i < at.size(); ++i)
            EXPECT_GE(at[i] - at[i - 1], 450) << "unit " << wireId + 1 << ", request " << i;
    }
}

// A site of two buses watched at once: each bus's unit told as it comes online, with its own
// bus as the line's port.
TEST(Units, WatchesEveryBusOfASite) {
    const Bus stage({QStringLiteral("--ids"), QStringLiteral("3")});
    const Bus balcony({QStringLiteral("--ids"), QStringLiteral("4")});
    const QString site = stage.file(QStringLiteral("venue.tq710site"));
    ASSERT_TRUE(ctltest::WriteFile(site, QStringLiteral(R"({"version": 1,
  "buses": [{"name": "stage", "location": "%1"}, {"name": "balcony", "location": "%2"}],
  "units": [{"bus": "stage", "id": 3, "name": "Sub", "notes": ""},
            {"bus": "balcony", "id": 4, "name": "Fill", "notes": ""}]})")
                                             .arg(stage.port(), balcony.port())
                                             .toStdString()));
    Running watch(
        {QStringLiteral("--json"), QStringLiteral("watch"), QStringLiteral("--site"), site});
    std::map<int, QString> online; // id: the port of its line
    while (online.size() < 2) {
        const QByteArray line = watch.line();
        ASSERT_FALSE(line.isEmpty()) << watch.err().toStdString();
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QJsonObject r = o[QStringLiteral("result")].toObject();
        if (r[QStringLiteral("event")].toString() == QLatin1String("online"))
            online[r[QStringLiteral("id")].toInt()] = o[QStringLiteral("port")].toString();
    }
    EXPECT_EQ(online, (std::map<int, QString>{{3, stage.port()}, {4, balcony.port()}}));
    watch.interrupt();
    EXPECT_EQ(watch.finish(), 130);
    EXPECT_TRUE(watch.err().contains(QRegularExpression(
        QStringLiteral("^tq710ctl: interrupted; watched 2 units for \\d+\\.\\d s\\n$"))));
}
