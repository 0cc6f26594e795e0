// tq710ctl serve as a child process against dspsim over a pseudo-terminal, asked by Qt's HTTP
// client on 127.0.0.1: what it answers, who it lets in, what it refuses at start and how it
// stops.
#include "ctl_process.h"

#include "service/service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>

using ctltest::Bus;
using ctltest::RunCtl;

namespace {

// A port no one listens on now: bound on port 0, read, released.
quint16 FreePort() {
    // Port 0 lets the system pick an unused port, and serverPort() tells which one it was. The
    // port has to be closed again before it is returned, because the child process binds it
    // itself.
    QTcpServer probe;
    // Zero stands for failure, since a listening socket never reports port 0.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// What one request brought back. The body is kept beside the parsed JSON so that a failed check
// can print it; json is a null document when the body does not parse, and lookups in it then give
// empty values.
struct Answer {
    int status = 0; // 0: no answer at all
    QByteArray body;
    QJsonDocument json;
};

// One GET, waited for with the event loop running.
Answer Get(quint16 port, const QString& path, const QByteArray& token = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    // The loop below ends only on finished(). The timeout aborts a transfer that has stalled for 5
    // s, which also emits finished(), so a silent server cannot hold the test.
    request.setTransferTimeout(5000);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a;
    // Without an HTTP response the attribute is an invalid QVariant and toInt() makes it 0. A
    // refused connection while the service is still starting therefore reads as status 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.json = QJsonDocument::fromJson(a.body);
    reply->deleteLater();
    return a;
}

// Asks until `good` holds of an answer, or the time is up; the last answer.
Answer GetUntil(quint16 port, const QString& path, const std::function<bool(const Answer&)>& good,
                int ms = 20000, const QByteArray& token = {}) {
    // The request comes before the look at the clock, so at least one is made even with a tiny
    // `ms`. The limit is not exact: with 20000, a request begun at 19.9 s may still run into its
    // own 5 s timeout. Callers have to test the returned answer again, as it may be one that
    // `good` turned down.
    QElapsedTimer t;
    t.start();
    Answer a;
    do {
        a = Get(port, path, token);
        if (good(a))
            return a;
        QThread::msleep(100);
    } while (t.elapsed() < ms);
    return a;
}

// The exact count matters: with no units the loop would find nothing offline and report success.
// For count 3, a 200 with two online units is false, and so is an answer that is no JSON, whose
// list is empty. A unit without the "online" field counts as offline.
bool EveryUnitOnline(const Answer& a, int count) {
    const QJsonArray units = a.json.object().value(QStringLiteral("units")).toArray();
    if (a.status != 200 || units.size() != count)
        return false;
    for (const QJsonValue& u : units)
        if (!u.toObject().value(QStringLiteral("online")).toBool())
            return false;
    return true;
}

// tq710ctl serve, running until ended.
class Serve {
public:
    explicit Serve(const QStringList& args) {
        proc_.setProgram(QStringLiteral(TQ710CTL_PATH));
        proc_.setArguments(QStringList{QStringLiteral("serve")} + args);
        proc_.start();
        // This waits for the process to exist, not for it to listen. That is why the first request
        // of a test goes through GetUntil.
        proc_.waitForStarted(5000);
    }
    // A failed ASSERT leaves the test before signalAndWait, and the child would otherwise still be
    // running. After an orderly end the state is NotRunning and nothing is killed.
    ~Serve() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
    Serve(const Serve&) = delete;
    Serve& operator=(const Serve&) = delete;

    // Sends `signal` and waits at most `ms` for the end; the exit code, -1 when it did not
    // end by itself in time.
    int signalAndWait(int signal, int ms) {
        ::kill(static_cast<pid_t>(proc_.processId()), signal);
        if (!proc_.waitForFinished(ms))
            return -1;
        // A process that dies of the signal itself counts as CrashExit and gives -1. An exit code
        // of 0 therefore shows that the service caught the signal and returned by its own path.
        return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
    }
    // Reading empties the buffer, so a second call returns only what came since. The tests call it
    // once, after the process has ended, to have the whole output.
    QString err() { return QString::fromUtf8(proc_.readAllStandardError()); }

private:
    QProcess proc_;
};

QStringList Listen(quint16 port) {
    return {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)};
}

// A token file of `mode` with one line.
QString TokenFile(const QTemporaryDir& dir, const QByteArray& line, mode_t mode) {
    // The name is fixed, so a second call for the same directory replaces the first file. The mode
    // is set by chmod after writing because chmod is not subject to the umask, which could
    // otherwise turn 0644 into something stricter.
    const QString path = dir.filePath(QStringLiteral("tokens"));
    ctltest::WriteFile(path, line.toStdString());
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

// Kept in one place because the tests both send it and search the service's output for it.
const QByteArray kToken = "0123456789abcdef0123456789abcdef";

} // namespace

// Covers the read routes on one bus and then the orderly stop. The first wait matters for what
// follows: the later requests are sent once and rely on the units being online already.
TEST(CtlServe, AnswersTheUnitsHealthAndOpenApiThenStopsOnSigterm) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1-3")});
    ASSERT_FALSE(bus.port().isEmpty());
    const quint16 port = FreePort();
    ASSERT_NE(port, 0);
    Serve serve(QStringList{QStringLiteral("--port"), bus.port(), QStringLiteral("--ids"),
                            QStringLiteral("1-3"), QStringLiteral("--time-scale"),
                            QStringLiteral("0.05")} +
                Listen(port));

    const Answer units = GetUntil(port, QStringLiteral("/v1/units"),
                                  [](const Answer& a) { return EveryUnitOnline(a, 3); });
    // GetUntil also returns when its time is up, so the condition is checked again. It has to be
    // an ASSERT, since the loop below indexes three entries.
    ASSERT_TRUE(EveryUnitOnline(units, 3)) << units.status << " " << units.body.toStdString();
    const QJsonArray list = units.json.object().value(QStringLiteral("units")).toArray();
    for (int i = 0; i < 3; ++i) {
        const QJsonObject u = list[i].toObject();
        // Units are expected in ascending id order: entry 0 is id 1, entry 2 is id 3.
        EXPECT_EQ(u.value(QStringLiteral("id")).toInt(), i + 1);
        EXPECT_EQ(u.value(QStringLiteral("bus")).toString(), bus.port());
        EXPECT_EQ(u.value(QStringLiteral("state")).toString(), QStringLiteral("online"));
        // The fields of status --json, each present (null or not).
        for (const char* field :
             {"name", "temperature", "threshold", "attenuation_db", "preset", "last_seen"})
            EXPECT_TRUE(u.contains(QLatin1String(field))) << field;
        // An online unit has answered at least once, so this field must hold a value, whereas the
        // loop above accepts null.
        EXPECT_FALSE(u.value(QStringLiteral("last_seen")).isNull());
    }

    // A single unit is the top-level object itself, not wrapped in a "units" array.
    const Answer two = Get(port, QStringLiteral("/v1/units/2"));
    EXPECT_EQ(two.status, 200) << two.body.toStdString();
    EXPECT_EQ(two.json.object().value(QStringLiteral("id")).toInt(), 2);
    EXPECT_TRUE(two.json.object().value(QStringLiteral("online")).toBool());

    const Answer health = Get(port, QStringLiteral("/v1/health"));
    ASSERT_EQ(health.status, 200);
    const QJsonArray buses = health.json.object().value(QStringLiteral("buses")).toArray();
    ASSERT_EQ(buses.size(), 1);
    // The location is the text given with --port, unchanged.
    EXPECT_EQ(buses[0].toObject().value(QStringLiteral("location")).toString(), bus.port());
    EXPECT_EQ(buses[0].toObject().value(QStringLiteral("state")).toString(),
              QStringLiteral("connected"));

    // The description lists the route by its template, with {id} in braces, not by the id of a
    // unit on the bus.
    const Answer api = Get(port, QStringLiteral("/v1/openapi.json"));
    EXPECT_EQ(api.status, 200);
    EXPECT_TRUE(api.json.object()
                    .value(QStringLiteral("paths"))
                    .toObject()
                    .contains(QStringLiteral("/v1/units/{id}")))
        << api.body.left(200).toStdString();

    // Not served: a path of no route, a unit not on the buses, a route not built yet.
    struct Missing {
        const char* path;
        const char* error;
    };
    // The three share status 404, so the error text has to tell them apart. Id 7 lies outside 1-3
    // and is an unknown unit; unit 2 exists, so for its presets the message names the route
    // instead.
    for (const Missing& m :
         {Missing{"/v1/nothing", "no such route: GET /v1/nothing"},
          Missing{"/v1/units/7", "no such unit: 7"},
          Missing{"/v1/units/2/presets", "no such route: GET /v1/units/2/presets"}}) {
        const Answer a = Get(port, QLatin1String(m.path));
        EXPECT_EQ(a.status, 404) << m.path;
        EXPECT_EQ(a.json.object().value(QStringLiteral("error")).toString(), QLatin1String(m.error))
            << a.body.toStdString();
    }

    QElapsedTimer stopping;
    stopping.start();
    EXPECT_EQ(serve.signalAndWait(SIGTERM, 5000), 0);
    EXPECT_LT(stopping.elapsed(), 5000);
    EXPECT_TRUE(serve.err().contains(QStringLiteral("serve stopped; every bus closed")));
}

// A site of two buses: both served at once, the units named as the file names them.
TEST(CtlServe, ServesTheBusesAndNamesOfASite) {
    // The ids differ between the buses because serve refuses to start when one id is on two of
    // them.
    const Bus stage({QStringLiteral("--ids"), QStringLiteral("2")});
    const Bus balcony({QStringLiteral("--ids"), QStringLiteral("5")});
    const QString site = stage.file(QStringLiteral("venue.tq710site"));
    // The file lists the balcony unit first, while the checks below expect stage's unit 2 first,
    // so the order of "units" in the file does not decide the answer. Both locations go into one
    // arg() call, which fills %1 and %2 in a single pass and leaves any percent sign in a path
    // alone.
    ASSERT_TRUE(ctltest::WriteFile(site, QStringLiteral(R"({"version": 1,
  "buses": [{"name": "stage", "location": "%1"}, {"name": "balcony", "location": "%2"}],
  "units": [{"bus": "balcony", "id": 5, "name": "Delay ring", "notes": ""},
            {"bus": "stage", "id": 2, "name": "Left main", "notes": ""}]})")
                                             .arg(stage.port(), balcony.port())
                                             .toStdString()));
    const quint16 port = FreePort();
    // No --port or --ids here: the buses and the units come from the site file alone.
    Serve serve(QStringList{QStringLiteral("--site"), site, QStringLiteral("--time-scale"),
                            QStringLiteral("0.05")} +
                Listen(port));
    const Answer units = GetUntil(port, QStringLiteral("/v1/units"),
                                  [](const Answer& a) { return EveryUnitOnline(a, 2); });
    ASSERT_TRUE(EveryUnitOnline(units, 2)) << units.body.toStdString();
    const QJsonArray list = units.json.object().value(QStringLiteral("units")).toArray();
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("id")).toInt(), 2);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Left main"));
    // The "bus" field carries the location, not the site's name for the bus, such as "stage".
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("bus")).toString(), stage.port());
    EXPECT_EQ(list[1].toObject().value(QStringLiteral("id")).toInt(), 5);
    EXPECT_EQ(list[1].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Delay ring"));
    EXPECT_EQ(list[1].toObject().value(QStringLiteral("bus")).toString(), balcony.port());
    const QJsonArray buses = Get(port, QStringLiteral("/v1/health"))
                                 .json.object()
                                 .value(QStringLiteral("buses"))
                                 .toArray();
    ASSERT_EQ(buses.size(), 2);
    for (const QJsonValue& b : buses)
        EXPECT_EQ(b.toObject().value(QStringLiteral("state")).toString(),
                  QStringLiteral("connected"));
    EXPECT_EQ(serve.signalAndWait(SIGTERM, 5000), 0);
}

// The bus is reached through a link that the test points at one emulator, then at another:
// the service tells the bus lost while its emulator is gone and opens it again by itself.
TEST(CtlServe, TellsALostBusAndOpensItAgainWhenItIsBack) {
    const QTemporaryDir dir;
    const QString location = dir.filePath(QStringLiteral("bus"));
    // Held by pointer so that the emulator can be ended and replaced in the middle of the test.
    auto bus = std::make_unique<Bus>(QStringList{QStringLiteral("--ids"), QStringLiteral("1")});
    // The service knows only the link's path. The second emulator may get a pseudo-terminal of
    // another name, and moving the link keeps the service's arguments valid.
    ASSERT_TRUE(QFile::link(bus->port(), location));
    const quint16 port = FreePort();
    Serve serve(QStringList{QStringLiteral("--port"), location, QStringLiteral("--ids"),
                            QStringLiteral("1"), QStringLiteral("--time-scale"),
                            QStringLiteral("0.05")} +
                Listen(port));
    const auto online = [](const Answer& a) { return EveryUnitOnline(a, 1); };
    ASSERT_TRUE(online(GetUntil(port, QStringLiteral("/v1/units"), online)));
    bus.reset(); // the emulator and its pseudo-terminal go away
    const auto state = [](const Answer& a) {
        return a.json.object()
            .value(QStringLiteral("buses"))
            .toArray()[0]
            .toObject()
            .value(QStringLiteral("state"))
            .toString();
    };
    const auto lost = [&](const Answer& a) { return state(a) == QStringLiteral("lost"); };
    EXPECT_TRUE(lost(GetUntil(port, QStringLiteral("/v1/health"), lost, 10000)));
    // Losing the bus does not remove its units: the route still answers 200, and only "online"
    // turns false.
    const Answer one = Get(port, QStringLiteral("/v1/units/1"));
    EXPECT_EQ(one.status, 200);
    EXPECT_FALSE(one.json.object().value(QStringLiteral("online")).toBool());

    bus = std::make_unique<Bus>(QStringList{QStringLiteral("--ids"), QStringLiteral("1")});
    // QFile::link does not replace an existing name, so the old link goes first. Removing it
    // deletes the link, not what it points to.
    QFile::remove(location);
    ASSERT_TRUE(QFile::link(bus->port(), location));
    const auto connected = [&](const Answer& a) { return state(a) == QStringLiteral("connected"); };
    // The waits before the first four tries add up to 1 + 2 + 4 + 8 = 15 s, so 20 s leaves room
    // for tries that fail before the link is moved.
    EXPECT_TRUE(connected(GetUntil(port, QStringLiteral("/v1/health"), connected, 20000)));
    // An open bus is not enough: the unit counts as online again only after the service has heard
    // from it, hence a second wait.
    EXPECT_TRUE(online(GetUntil(port, QStringLiteral("/v1/units"), online)));
    // SIGINT ends the service with 0, like SIGTERM, whereas an interrupted transfer command exits
    // with 130.
    EXPECT_EQ(serve.signalAndWait(SIGINT, 5000), 0);
}

// Only the health route is asked, which needs no unit to have answered, so the test runs without a
// time scale and does not wait for the bus.
TEST(CtlServe, WithATokenFileEveryRequestNeedsTheToken) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1")});
    const QTemporaryDir dir;
    const QString tokens = TokenFile(dir, "rw " + kToken + "\n", 0600);
    const quint16 port = FreePort();
    Serve serve(QStringList{QStringLiteral("--port"), bus.port(), QStringLiteral("--ids"),
                            QStringLiteral("1"), QStringLiteral("--token-file"), tokens} +
                Listen(port));
    // The predicate takes any HTTP answer, so the wait ends as soon as the service listens.
    // Waiting for 200 would run out the time, as the request carries no token and 401 is expected.
    const Answer refused =
        GetUntil(port, QStringLiteral("/v1/health"), [](const Answer& a) { return a.status != 0; });
    EXPECT_EQ(refused.status, 401) << refused.body.toStdString();
    EXPECT_TRUE(refused.json.object().contains(QStringLiteral("error")));
    EXPECT_FALSE(refused.body.contains(kToken));
    // The wrong token has the right length and differs only in its last character, so comparing
    // lengths or a prefix would not be enough to pass.
    EXPECT_EQ(Get(port, QStringLiteral("/v1/health"), "0123456789abcdef0123456789abcdee").status,
              401);
    const Answer let = Get(port, QStringLiteral("/v1/health"), kToken);
    EXPECT_EQ(let.status, 200) << let.body.toStdString();
    EXPECT_EQ(serve.signalAndWait(SIGTERM, 5000), 0);
    // Read after the end, so this covers what the service wrote to standard error from start to
    // stop.
    EXPECT_FALSE(serve.err().contains(QString::fromLatin1(kToken)));
}

// Exit code 2 marks arguments that serve will not run with; a port that cannot be opened gives 1
// in the set command's test.
TEST(CtlServe, RefusesToStartWithExitTwo) {
    const QTemporaryDir dir;
    const quint16 port = FreePort();
    const QString open = TokenFile(dir, "rw " + kToken + "\n", 0644);
    // `what` labels the case in failures, `args` follow the word serve, and `says` is a part of
    // standard error that must appear.
    struct Case {
        const char* what;
        QStringList args;
        QString says;
    };
    // Neither path exists in the fresh directory. The refusals have to come from the arguments and
    // the token file, with no bus to open.
    const QString a = dir.filePath(QStringLiteral("ttyA"));
    const QString b = dir.filePath(QStringLiteral("ttyB"));
    // In the second case 1-3 applies to both ports, so the first clash is id 1. The third expects
    // the message to name the token file by its path.
    for (const Case& c : {
             Case{"every address without a token file",
                  {QStringLiteral("--port"), a, QStringLiteral("--listen"),
                   QStringLiteral("0.0.0.0:%1").arg(port)},
                  QStringLiteral("token")},
             Case{"an id on two buses",
                  {QStringLiteral("--port"), a, QStringLiteral("--port"), b,
                   QStringLiteral("--ids"), QStringLiteral("1-3")},
                  QStringLiteral("id 1 is on both")},
             Case{"a token file others can read",
                  {QStringLiteral("--port"), a, QStringLiteral("--token-file"), open},
                  open},
             Case{"no bus", {}, QStringLiteral("--port")},
         }) {
        SCOPED_TRACE(c.what);
        const auto r = RunCtl(QStringList{QStringLiteral("serve")} + c.args, {}, 10000);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // Naming the file is wanted; showing its content is not.
        EXPECT_FALSE(r.err.contains(QString::fromLatin1(kToken)));
    }
}

// The wait is 1000 ms doubled for each failure after the first, capped at 30000: five failures
// give 1000 * 16 = 16000, six would give 32000 and are cut to 30000. The entry for 1000 failures
// guards the arithmetic, since doubling that often without a bound would overflow an int.
TEST(CtlServe, ALostBusIsOpenedAgainAfterDoublingWaitsUpToThirtySeconds) {
    const std::pair<int, int> cases[] = {{1, 1000},  {2, 2000},  {3, 4000},  {4, 8000},
                                         {5, 16000}, {6, 30000}, {7, 30000}, {1000, 30000}};
    for (const auto& [failures, ms] : cases)
        EXPECT_EQ(service::ReopenDelayMs(failures), ms) << failures;
}

// The tests need their own main because QProcess, the event loops and the network client rely on a
// QCoreApplication, which has to exist before the first test and outlive the last.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
