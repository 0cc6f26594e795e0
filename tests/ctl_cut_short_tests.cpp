// Writes of tq710ctl cut short in their middle, by Ctrl+C or by a gateway that goes away: the
// command stops between two frames and says which blocks or groups the unit holds as meant and
// which as before, by the emulator's own record of what it took.
#include "ctl_process.h"
#include "gateway_process.h"

#include "device/device.h"
#include "presets/preset_file.h"
#include "protocol/reply_frame.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string_view>

using apptest::Gateway;
using ctltest::Bus;
using ctltest::Bytes;
using ctltest::WriteFile;

namespace {

std::string DemoAllGroupsFile() {
    const device::Device demo = device::MakeDemoDevice(1);
    std::vector<std::string> records;
    for (int k = 1; k <= model::kGroupCount; ++k)
        records.push_back(presets::RecordOfFrame(
            protocol::BuildReplyFrame(0, static_cast<std::uint8_t>(k), protocol::CmdStoredGroup, 0,
                                      demo.storedGroup(k).bytes)));
    return presets::WriteAllGroupsFile(records);
}

// Ten peaking filters, one for each band of a channel, none of them flat.
std::string TenPeaksFile() {
    std::string out = "Filter Settings file\n\nRoom EQ V5.20\n\n";
    const double fc[] = {45, 63, 110, 180, 320, 750, 1600, 3300, 7200, 12500};
    for (int n = 0; n < 10; ++n) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "Filter %2d: ON  PK       Fc %5g Hz  Gain  -4.0 dB  Q 2.000\n", n + 1, fc[n]);
        out.append(line);
    }
    return out;
}

// Ten assignments, one in each band of mid: ten blocks to write.
QStringList TenBandGains() {
    QStringList args{QStringLiteral("set")};
    for (int n = 1; n <= 10; ++n)
        args << QStringLiteral("mid.eq%1.gain=-4").arg(n);
    return args;
}

int Writes(const std::vector<Bytes>& frames, std::uint8_t command) {
    int n = 0;
    for (const Bytes& f : frames)
        n += f.size() > protocol::kOffCommand && f[protocol::kOffKind] == protocol::kKindWrite &&
             (command == 0 || f[protocol::kOffCommand] == command);
    return n;
}

// tq710ctl as a child whose end the test brings about. With `sigintIgnored` it starts with
// SIGINT ignored, as a shell without job control starts a command given with &.
class Child {
public:
    Child(const QStringList& args, bool sigintIgnored) {
        p_.setProgram(QStringLiteral(TQ710CTL_PATH));
        p_.setArguments(args);
        if (sigintIgnored)
            p_.setChildProcessModifier([] { ::signal(SIGINT, SIG_IGN); });
        p_.start();
    }
    ~Child() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(3000);
        }
    }
    bool started() { return p_.waitForStarted(5000); }
    void interrupt() const { ::kill(static_cast<pid_t>(p_.processId()), SIGINT); }
    // Its exit code, or -1 when it did not end by itself within the time.
    int finish() {
        if (!p_.waitForFinished(20000) || p_.exitStatus() != QProcess::NormalExit)
            return -1;
        return p_.exitCode();
    }
    QString err() { return QString::fromUtf8(p_.readAllStandardError()); }
    bool running() const { return p_.state() == QProcess::Running; }

private:
    QProcess p_;
};

// Waits until the emulator's trace holds `count` writes of `command` (0: any write).
bool AwaitWrites(const Bus& bus, std::uint8_t command, int count, const Child& child) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && child.running()) {
        if (Writes(bus.received(), command) >= count)
            return true;
        QThread::msleep(10);
    }
    return false;
}

// "mid.eq3" or "mid.eq3–eq5"
QString Bands(int first, int last) {
    QString text = QStringLiteral("mid.eq%1").arg(first);
    if (last > first)
        text.append(QStringLiteral("\u2013eq%1").arg(last));
    return text;
}

// What a write of the ten bands of mid cut short after `done` says the unit holds.
QString BandsHeld(int done) {
    QString text = QStringLiteral("after block %1 of 10: the unit holds the new %2")
                       .arg(done)
                       .arg(Bands(1, done));
    if (done < 10)
        text.append(QStringLiteral("; %1 as before").arg(Bands(done + 1, 10)));
    return text;
}

} // namespace

// Ctrl+C between two block writes of set and import-filters: exit status 130 and which bands
// went out, also for a child that came in with SIGINT ignored.
TEST(CutShort, CtrlCBetweenBlocksSaysWhichBandsTheUnitHolds) {
    struct Case {
        const char* name;
        bool importFilters;
        bool sigintIgnored;
    };
    const Case cases[] = {
        {"set", false, false},
        {"set, SIGINT ignored", false, true},
        {"import-filters", true, false},
        {"import-filters, SIGINT ignored", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bus bus({QStringLiteral("--state"), QStringLiteral("factory")});
        const QString filters = bus.file(QStringLiteral("peaks.txt"));
        ASSERT_TRUE(WriteFile(filters, TenPeaksFile()));
        // 175 ms between two blocks: time enough for the signal to come between them.
        const QStringList command = c.importFilters ? QStringList{QStringLiteral("import-filters"),
                                                                  QStringLiteral("mid"), filters}
                                                    : TenBandGains();
        Child child(QStringList{QStringLiteral("--port"), bus.port(),
                                QStringLiteral("--time-scale"), QStringLiteral("0.5")} +
                        command,
                    c.sigintIgnored);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(AwaitWrites(bus, 0, 3, child)) << child.err().toStdString();
        child.interrupt();
        const int code = child.finish();
        const QString err = child.err();
        EXPECT_EQ(code, 130) << err.toStdString();
        const int taken = Writes(bus.received(), 0);
        EXPECT_GE(taken, 3);
        EXPECT_LT(taken, 10);
        EXPECT_TRUE(
            err.endsWith(QStringLiteral("tq710ctl: interrupted %1\n").arg(BandsHeld(taken))))
            << err.toStdString();
    }
}

// A gateway switched off between two writes of restore or import-filters: the command fails
// naming how far the writes got, as Ctrl+C does.
TEST(CutShort, AGatewayLostBetweenWritesSaysHowFarTheyGot) {
    struct Case {
        const char* name;
        bool restore;
    };
    for (const Case& c : {Case{"restore", true}, Case{"import-filters", false}}) {
        SCOPED_TRACE(c.name);
        const Bus bus({QStringLiteral("--state"), QStringLiteral("factory")});
        Gateway gateway(bus.port(), Gateway::Kind::Raw);
        ASSERT_TRUE(gateway.running()) << gateway.output().toStdString();
        const QString file = bus.file(QString::fromLatin1(c.restore ? "all.datgrp" : "peaks.txt"));
        ASSERT_TRUE(WriteFile(file, c.restore ? DemoAllGroupsFile() : TenPeaksFile()));
        const QStringList command =
            c.restore ? QStringList{QStringLiteral("--quiet"), QStringLiteral("restore"), file}
                      : QStringList{QStringLiteral("import-filters"), QStringLiteral("mid"), file};
        Child child(QStringList{QStringLiteral("--port"), gateway.location(),
                                QStringLiteral("--time-scale"),
                                QString::fromLatin1(c.restore ? "0.2" : "0.5")} +
                        command,
                    false);
        ASSERT_TRUE(child.started());
        const std::uint8_t written = c.restore ? protocol::CmdStoredGroup : 0;
        ASSERT_TRUE(AwaitWrites(bus, written, 3, child)) << child.err().toStdString();
        gateway.stop();
        const int code = child.finish();
        const QString err = child.err();
        EXPECT_EQ(code, 1) << err.toStdString();
        // A write on its way through the gateway as it stopped may not have reached the unit.
        const int taken = Writes(bus.received(), written);
        const QRegularExpression said(
            QStringLiteral("tq710ctl: %1 went away while writing, after (group|block) (\\d+) of "
                           "(\\d+): (.*)\n$")
                .arg(QRegularExpression::escape(gateway.location())));
        const QRegularExpressionMatch m = said.match(err);
        ASSERT_TRUE(m.hasMatch()) << err.toStdString();
        const int done = m.captured(2).toInt();
        EXPECT_GE(done, taken);
        EXPECT_LE(done, taken + 1);
        if (c.restore) {
            EXPECT_EQ(m.captured(0).toStdString(),
                      QStringLiteral("tq710ctl: %1 went away while writing, after group %2 of 20: "
                                     "the unit holds groups 1\u2013%2 from the file\n")
                          .arg(gateway.location())
                          .arg(done)
                          .toStdString());
        } else {
            EXPECT_EQ(m.captured(0).toStdString(),
                      QStringLiteral("tq710ctl: %1 went away while writing, %2\n")
                          .arg(gateway.location(), BandsHeld(done))
                          .toStdString());
        }
    }
}

// Ctrl+C while a command that writes waits for its first reply: the operation after it does
// not start, nothing goes to the unit, and exit status 130 says so, in every command that
// writes, also for a child that came in with SIGINT ignored.
TEST(CutShort, CtrlCBeforeTheFirstWriteSendsNothing) {
    struct Case {
        QStringList args; // %1 in an argument: a file of the test's
        const char* file; // the file's name, or nullptr
        bool sigintIgnored;
        const char* said = "interrupted; nothing was written";
    };
    const Case cases[] = {
        {{QStringLiteral("set"), QStringLiteral("mid.eq1.gain=-4")}, nullptr, false},
        {{QStringLiteral("set"), QStringLiteral("mid.eq1.gain=-4")}, nullptr, true},
        {{QStringLiteral("import-filters"), QStringLiteral("mid"), QStringLiteral("%1")},
         "peaks.txt",
         true},
        {{QStringLiteral("preset"), QStringLiteral("save"), QStringLiteral("2"),
          QStringLiteral("Stage")},
         nullptr,
         false},
        {{QStringLiteral("threshold"), QStringLiteral("56")}, nullptr, false},
        {{QStringLiteral("set-id"), QStringLiteral("7"), QStringLiteral("--yes")}, nullptr, false},
        {{QStringLiteral("push"), QStringLiteral("%1")}, "one.datdsp", false},
        {{QStringLiteral("restore"), QStringLiteral("%1")},
         "all.datgrp",
         true,
         "interrupted before the first group: nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString() +
                     (c.sigintIgnored ? ", SIGINT ignored" : ""));
        // Every reply 800 ms late: the signal comes while the identification is awaited.
        const Bus bus({QStringLiteral("--delay-ms"), QStringLiteral("800")});
        QStringList args = c.args;
        if (c.file) {
            const QString path = bus.file(QLatin1String(c.file));
            const std::string_view name(c.file);
            ASSERT_TRUE(WriteFile(
                path,
                name == "peaks.txt" ? TenPeaksFile()
                : name == "all.datgrp"
                    ? DemoAllGroupsFile()
                    : presets::WriteOneGroupFile(presets::RecordOfFrame(protocol::BuildReplyFrame(
                          0, 0, protocol::CmdGroup, 0, device::MakeDemoDevice(1).working.bytes)))));
            args.replaceInStrings(QStringLiteral("%1"), path);
        }
        Child child(QStringList{QStringLiteral("--port"), bus.port(),
                                QStringLiteral("--time-scale"), QStringLiteral("0.2"),
                                QStringLiteral("--quiet")} +
                        args,
                    c.sigintIgnored);
        ASSERT_TRUE(child.started());
        QElapsedTimer t;
        t.start();
        while (bus.received().empty() && child.running() && t.elapsed() < 10000)
            QThread::msleep(10);
        ASSERT_FALSE(bus.received().empty()) << child.err().toStdString();
        child.interrupt();
        const int code = child.finish();
        const QString err = child.err();
        EXPECT_EQ(code, 130) << err.toStdString();
        EXPECT_TRUE(err.endsWith(QStringLiteral("tq710ctl: %1\n").arg(QLatin1String(c.said))))
            << err.toStdString();
        EXPECT_EQ(Writes(bus.received(), 0), 0);
        EXPECT_EQ(bus.received().size(), 1u);
    }
}

// Ctrl+C in the middle of a search: how far it got and the ids that answered up to there,
// not a partial list passed off as the bus's.
TEST(CutShort, CtrlCInASearchSaysHowFarItGot) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1,3")});
    Child child(
        {QStringLiteral("--port"), bus.port(), QStringLiteral("--quiet"), QStringLiteral("search")},
        false);
    ASSERT_TRUE(child.started());
    QElapsedTimer t;
    t.start();
    while (bus.received().size() < 5 && child.running() && t.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_GE(bus.received().size(), 5u) << child.err().toStdString();
    child.interrupt();
    const int code = child.finish();
    const QString err = child.err();
    EXPECT_EQ(code, 130) << err.toStdString();
    const auto probed = bus.received().size();
    EXPECT_LT(probed, 251u);
    EXPECT_TRUE(err.endsWith(
        QStringLiteral("tq710ctl: interrupted after id %1 of 251; answered up to there: 1, 3\n")
            .arg(probed)))
        << err.toStdString();
}

// A gateway switched off during a search: the command fails naming how far it got, as Ctrl+C
// does.
TEST(CutShort, AGatewayLostInASearchSaysHowFarItGot) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1,3")});
    Gateway gateway(bus.port(), Gateway::Kind::Raw);
    ASSERT_TRUE(gateway.running()) << gateway.output().toStdString();
    Child child({QStringLiteral("--port"), gateway.location(), QStringLiteral("--quiet"),
                 QStringLiteral("search")},
                false);
    ASSERT_TRUE(child.started());
    QElapsedTimer t;
    t.start();
    while (bus.received().size() < 5 && child.running() && t.elapsed() < 20000)
        QThread::msleep(10);
    ASSERT_GE(bus.received().size(), 5u) << child.err().toStdString();
    gateway.stop();
    const int code = child.finish();
    const QString err = child.err();
    EXPECT_EQ(code, 1) << err.toStdString();
    const QRegularExpression said(
        QStringLiteral("tq710ctl: %1 went away during the search, after id (\\d+) of 251; "
                       "answered up to there: 1, 3\n$")
            .arg(QRegularExpression::escape(gateway.location())));
    const QRegularExpressionMatch m = said.match(err);
    ASSERT_TRUE(m.hasMatch()) << err.toStdString();
    // The probe the loss cut off counts as not searched, whether it reached the unit or not.
    const auto received = static_cast<int>(bus.received().size());
    EXPECT_GE(m.captured(1).toInt(), received - 1);
    EXPECT_LE(m.captured(1).toInt(), received);
}
