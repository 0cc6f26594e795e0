// The window's own timers and its command line, without a device.
#include "window_fixture.h"

#include "link/serial_transport.h"

#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

using apptest::Idle;
using apptest::WaitFor;
using apptest::Window;

namespace {

TEST(PortListRefresh, FollowsTheSystemOnlyWhileClosedAndInSerialMode) {
    apptest::WindowOptions options;
    options.ports = {QStringLiteral("/dev/pts/90"), QStringLiteral("COM7")};
    Window w(options);
    const int count = w->cbb_comport->count();
    ASSERT_GE(count, 2);
    EXPECT_EQ(w->Link.PortNumbers.back(), 7);

    // A stale list (a port that went away) is replaced and the last port selected again.
    w->cbb_comport->addItem(QStringLiteral("COM99"));
    w->cbb_comport->setCurrentIndex(0);
    w->Link.HidDeviceSlot = 0; // before the HID component's first report: not serial mode
    w->tmr_reflashcomportTimer();
    EXPECT_EQ(w->cbb_comport->count(), count + 1);
    ASSERT_TRUE(WaitFor([&] { return w->Link.HidDeviceSlot == kNoHidSlot; }, 2000));
    apptest::OpenWithoutPort(*w.form); // connected: the list stands still
    w->tmr_reflashcomportTimer();
    EXPECT_EQ(w->cbb_comport->count(), count + 1);
    w->Session->closeLink();
    w->tmr_reflashcomportTimer();
    EXPECT_EQ(w->cbb_comport->count(), count);
    EXPECT_EQ(w->cbb_comport->currentIndex(), count - 1);
    EXPECT_EQ(w->cbb_comport->currentText(), QStringLiteral("COM7"));
    EXPECT_EQ(w->Link.PortNumbers.size(), static_cast<std::size_t>(count));
}

TEST(ProgressBar, AdvancesOnTimeAloneAndHidesItself) {
    Window w(Timing{}.scaled(0.02)); // 4 ms a step instead of 200
    w->tmr_prgrsbr->start();
    w->rzgrpbx_data_tx_bar->show();
    EXPECT_FALSE(w->Session->link().LinkOpen);
    Idle(100);
    EXPECT_EQ(w->Link.ProgressPercent, 0); // a closed link moves nothing
    apptest::OpenWithoutPort(*w.form);
    ASSERT_TRUE(WaitFor([&] { return w->rzprgrsbr_data_bar->value() >= 50; }, 2000));
    EXPECT_FALSE(w->rzgrpbx_data_tx_bar->isHidden());
    ASSERT_TRUE(WaitFor([&] { return w->rzgrpbx_data_tx_bar->isHidden(); }, 2000));
    EXPECT_FALSE(w->tmr_prgrsbr->isActive());
    EXPECT_EQ(w->Link.ProgressPercent, 0);
    EXPECT_EQ(w->rzprgrsbr_data_bar->value(), 0);
    w->Session->closeLink();
}

// A port's failure is handled from the event loop; by then the window may have opened the
// next port, which must stay open.
TEST(SerialTransport, ClosingAFailedPortSparesTheNextOne) {
    int master[2] = {-1, -1}, slave[2] = {-1, -1};
    char names[2][64];
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(::openpty(&master[i], &slave[i], names[i], nullptr, nullptr), 0);
    transport::SerialTransport link(5);
    ASSERT_TRUE(link.OpenSerialPort(QString::fromLatin1(names[0])));
    link.onError(QSerialPort::ReadError); // the first port fails; its close is queued
    EXPECT_TRUE(link.portLost());
    ASSERT_TRUE(link.OpenSerialPort(QString::fromLatin1(names[1])));
    Idle(20);
    EXPECT_TRUE(link.isOpen());
    EXPECT_FALSE(link.portLost());

    // A failure of the port that is open still closes it.
    link.onError(QSerialPort::ResourceError);
    EXPECT_TRUE(WaitFor([&] { return !link.isOpen(); }, 1000));
    for (int fd : {master[0], master[1], slave[0], slave[1]})
        ::close(fd);
}

TEST(SerialTransport, KeepsTheSystemsReasonForAPortThatWillNotOpen) {
    QTemporaryDir dir;
    transport::SerialTransport link(5);
    EXPECT_FALSE(link.OpenSerialPort(dir.filePath(QStringLiteral("no-such-tty"))));
    EXPECT_FALSE(link.errorString().isEmpty());
    EXPECT_FALSE(link.isOpen());
}

QProcessEnvironment Offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

TEST(CommandLine, HelpAndVersion) {
    QProcess p;
    p.setProgram(QStringLiteral(TQ710PRM_PATH));
    p.setArguments({QStringLiteral("--help")});
    p.setProcessEnvironment(Offscreen());
    p.start();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* opt : {"--port", "--demo", "--trace", "--screenshot", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(opt))) << opt;

    p.setArguments({QStringLiteral("--version")});
    p.start();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().contains("3.7.7"));
}

// No window system at all, as over SSH or in a package's post-install check.
QProcessEnvironment NoDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

TEST(CommandLine, AnswersWithoutADisplayAndRefusesWhatItDoesNotTake) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out; // in standard output
        const char* err; // in standard error
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "--demo", ""},
        {{QStringLiteral("--version")}, 0, "3.7.7", ""},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")},
         0,
         "3.7.7",
         ""},
        {{QStringLiteral("-style=fusion"), QStringLiteral("--help")}, 0, "--port", ""},
        {{QStringLiteral("--bogus")}, 2, "", "Usage: "},
        {{QStringLiteral("stray")}, 2, "", "Usage: "},
        {{QStringLiteral("--port")}, 2, "", "Usage: "},
        // A network location is checked where it is given, with the form it must have.
        {{QStringLiteral("--port"), QStringLiteral("tcp://127.0.0.1")},
         2,
         "",
         "no port; a network port is tcp://HOST:PORT or rfc2217://HOST:PORT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess p;
        p.setProgram(QStringLiteral(TQ710PRM_PATH));
        p.setArguments(c.arguments);
        p.setProcessEnvironment(NoDisplay());
        p.start();
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exitCode);
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
    }
}

TEST(CommandLine, ScreenshotSavesTheWindowAndQuits) {
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("window.png"));
    QProcess p;
    p.setProgram(QStringLiteral(TQ710PRM_PATH));
    p.setArguments({QStringLiteral("--screenshot"), shot});
    p.setProcessEnvironment(Offscreen());
    p.start();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 741); // the window's fixed client width

    // A file that cannot be written is an error, not a silent success.
    p.setArguments({QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("no/such.png"))});
    p.start();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0);
}

} // namespace
