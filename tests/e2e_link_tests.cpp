// The real window against the real emulator: dspsim runs as a child process and the window
// reaches it through its pseudo-terminal, as it would a serial adapter. One run goes at the
// real pace of the bus; the others run the emulator unpaced with the window's timing scaled
// down, and wait for what they expect to happen.
#include "session_access.h"
#include "sim_process.h"
#include "window_fixture.h"

#include "device/device.h"
#include "device/pty_host.h"
#include "link/transport.h"
#include "model/scales.h"
#include "model/value_text.h"
#include "protocol/hex.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using apptest::CpuSeconds;
using apptest::Idle;
using apptest::Sim;
using apptest::WaitFor;
using apptest::Window;

namespace {

constexpr int kChainMs = 6000;    // the read chain takes about 1.4 s at 9600 baud
constexpr int kWatchdogMs = 7000; // 13 ticks of 250 ms after the last reply, with room

// A fifth of every interval: the watchdog acts after 13 x 50 ms, the pump ticks every 70 ms.
const Timing kFast = Timing{}.scaled(0.2);
const int kFastWatchdogMs = 13 * kFast.pacing.watchdogTick;

// dspsim answering at once, with further options.
QStringList Unpaced(QStringList more = {}) {
    return QStringList{QStringLiteral("--baud"), QStringLiteral("0")} + more;
}

std::string hexOf(const std::vector<std::uint8_t>& b) {
    return protocol::ToSpacedHex(b);
}

class Link : public testing::Test {
protected:
    QTemporaryDir dir;
    QString trace() const { return dir.filePath(QStringLiteral("program.trace")); }
    QString simTrace() const { return dir.filePath(QStringLiteral("dspsim.trace")); }
    QString linkPath() const { return dir.filePath(QStringLiteral("ttyTQ")); }
};

} // namespace

TEST_F(Link, ConnectRunsTheReadChainAndShowsTheDevice) {
    Sim sim({QStringLiteral("--trace"), simTrace()});
    ASSERT_FALSE(sim.path().isEmpty());
    Window w(sim.path(), trace());
    ASSERT_EQ(w->cbb_comport->currentText(), sim.path());
    ASSERT_TRUE(w->WritesHeld);

    w->btn_connect->click();
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(ButtonColour(w->btn_connect), QColor::fromRgb(kClGreen));
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));

    // The exact version request, then each request of the chain after its reply.
    ASSERT_GE(w.sent.size(), 4u);
    EXPECT_EQ(hexOf(w.sent[0].bytes), "A5 A5 A5 00 A2 00 A0 00 00 00 02 AA");
    EXPECT_EQ(hexOf(w.sent[1].bytes), "A5 A5 A5 00 A2 00 26 00 00 00 84 AA");
    EXPECT_EQ(hexOf(w.sent[2].bytes), "A5 A5 A5 00 A2 00 22 00 00 00 80 AA");
    EXPECT_EQ(hexOf(w.sent[3].bytes), "A5 A5 A5 00 A2 00 28 00 00 00 8A AA");
    EXPECT_TRUE(w->Session->link().HandshakeDone);

    // The model and the controls hold the emulator's demo setting.
    const device::Device demo = device::MakeDemoDevice(1);
    EXPECT_EQ(w->GroupImage, demo.working);
    EXPECT_EQ(w->SystemData().bytes, demo.system.bytes);
    const auto mainFilter = demo.working.block(model::FilterBlock(model::Main));
    EXPECT_EQ(w->edt_op3hpf_freq->text().toStdString(),
              model::FixedText(model::FreqScale[mainFilter[model::filter::HpfFreq]]));
    EXPECT_EQ(w->cbb_TemperatureThr->currentIndex(),
              demo.system.bytes[model::SystemData::kTemperatureThreshold]);
    const auto firstName = demo.names.name(1);
    EXPECT_TRUE(w->cbb_load2dev->itemText(0).startsWith(QStringLiteral("Usr0:")));
    EXPECT_EQ(w->cbb_load2dev->itemText(0).mid(5).toStdString(),
              std::string(firstName.begin(), firstName.end()));
    EXPECT_TRUE(w->rzgrpbx_data_tx_bar->isHidden());

    // Then meter requests on every pump tick, each answered before the next goes out, and
    // their replies fill the labels. Order and counts come from the trace: a loaded machine
    // stretches the intervals, it does not reorder the frames.
    const std::size_t chain = w.sent.size();
    ASSERT_TRUE(WaitFor([&] { return w.countSent(protocol::CmdMeter) >= 4; }, 4000));
    for (std::size_t i = chain; i < w.sent.size(); ++i)
        EXPECT_EQ(hexOf(w.sent[i].bytes), "A5 A5 A5 00 A2 00 2B 00 00 00 89 AA");
    // No faster than the pump: the span of the requests holds a tick for each interval.
    const std::size_t meters = w.sent.size() - chain;
    EXPECT_GE(w.sent.back().ms - w.sent[chain].ms,
              static_cast<qint64>(meters - 1) * Timing{}.pacing.pump * 9 / 10);
    ASSERT_TRUE(
        WaitFor([&] { return w->lbl_temperature->text() != QStringLiteral("10 °C"); }, 2000));
    const int degrees = w->lbl_temperature->text().toInt();
    EXPECT_GE(degrees, 36) << w->lbl_temperature->text().toStdString();
    EXPECT_LE(degrees, 44);
    EXPECT_EQ(w->lbl_attenuation->text(), QStringLiteral("0 dB"));
    EXPECT_EQ(w->meterEdits[0]->text(), QStringLiteral("0"));

    // Both traces saw the identification round trip.
    const QStringList lines = w.traceLines();
    ASSERT_GE(lines.size(), 2);
    // After the chain's four round trips, meter request and reply take turns.
    QStringList meterLines;
    for (const QString& l : lines)
        if (l.contains(QStringLiteral("TX A5 A5 A5 00 A2 00 2B ")) ||
            l.contains(QStringLiteral("RX A5 A5 A5 00 52 00 2B ")))
            meterLines << l;
    ASSERT_GE(meterLines.size(), 4);
    for (qsizetype i = 0; i + 1 < meterLines.size(); ++i)
        EXPECT_NE(meterLines[i].contains(QStringLiteral(" TX ")),
                  meterLines[i + 1].contains(QStringLiteral(" TX ")))
            << meterLines[i].toStdString() << " then " << meterLines[i + 1].toStdString();
    EXPECT_TRUE(meterLines.front().contains(QStringLiteral(" TX ")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("TX A5 A5 A5 00 A2 00 A0 00 00 00 02 AA")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("RX A5 A5 A5 00 52 00 A0 00 00 18 4C 55 4D")))
        << lines[1].toStdString();
    QFile simLines(simTrace());
    ASSERT_TRUE(simLines.open(QIODevice::ReadOnly));
    EXPECT_TRUE(simLines.readAll().contains("A5 A5 A5 00 A2 00 A0 00 00 00 02 AA"));
}

// Whatever left the pump running before, a new connection's read chain goes alone: the pump
// starts with the chain's group reply.
TEST_F(Link, ConnectStartsWithThePumpAtRest) {
    Sim sim(Unpaced({QStringLiteral("--delay-ms"), QStringLiteral("100")}));
    Window w(sim.path(), trace(), kFast);
    session::TestAccess::timer(*w->Session, "tmr_pulseframe")->start();
    w->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));
    const std::vector<int> sent = w.commands();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<int>(sent.begin(), sent.begin() + 4),
              (std::vector<int>{protocol::CmdVersion, protocol::CmdPresetNames,
                                protocol::CmdSystemData, protocol::CmdGroup}));
}

TEST_F(Link, DisconnectAndReconnect) {
    Sim sim(Unpaced());
    Window w(sim.path(), trace(), kFast);
    w->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));
    session::TestAccess::pending(*w->Session).set(40);

    w->btn_connect->click(); // caption "Disconnect": disconnects
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
    EXPECT_EQ(ButtonColour(w->btn_connect), QColor::fromRgb(kClRed));
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_EQ(w->Session->link().PortNumber, -1);
    EXPECT_FALSE(w->Session->pending().any());
    EXPECT_FALSE(w->Session->pumpRunning());
    EXPECT_FALSE(w->Session->watchdogRunning());
    const std::size_t sentBefore = w.sent.size();
    Idle(5 * kFast.pacing.pump);
    EXPECT_EQ(w.sent.size(), sentBefore); // nothing goes out while disconnected
    EXPECT_FALSE(w.warningShown());

    w->WritesHeld = true;
    w->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));
    EXPECT_EQ(w.countSent(protocol::CmdVersion), 2);
    EXPECT_EQ(w.countSent(protocol::CmdGroup), 2);
}

TEST_F(Link, ConnectToAMissingPortSaysSo) {
    const QString missing = dir.filePath(QStringLiteral("no-such-tty"));
    Window w(missing, trace(), kFast);
    w->btn_connect->click();
    // The message the unit's software always gave, then the system's reason.
    EXPECT_EQ(w.dialogs->messages,
              QStringList{QStringLiteral("No port or in use.\nNo such file or directory")});
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
    EXPECT_EQ(ButtonColour(w->btn_connect), QColor::fromRgb(kClRed));
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_EQ(w->Session->link().PortNumber, 0);
    EXPECT_TRUE(w->rzgrpbx_data_tx_bar->isHidden());
    EXPECT_TRUE(w.sent.empty());
    // The system's reason is kept where an installer looks for it.
    const QStringList lines = w.traceLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("NOTE cannot open ") + missing + ": "))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(w->Session->openError())) << lines[0].toStdString();
}

TEST_F(Link, SilentOrForeignDeviceEndsInTheWarningWindow) {
    for (const char* fault : {"--silent", "--bad-ident"}) {
        SCOPED_TRACE(fault);
        Sim sim(Unpaced({QString::fromLatin1(fault)}));
        Window w(sim.path(), trace(), kFast);
        QElapsedTimer t;
        t.start();
        w->btn_connect->click();
        session::TestAccess::pending(*w->Session).set(20); // queued edits die with the link
        ASSERT_TRUE(WaitFor([&] { return w.warningShown(); }, kWatchdogMs));
        // It acts on the 13th watchdog tick after the last sign of life (the request for
        // --silent, the identification reply for --bad-ident); timers may run a little early.
        EXPECT_EQ(w->Session->link().WatchdogCount, 13);
        EXPECT_GE(t.elapsed(), kFastWatchdogMs * 9 / 10);
        EXPECT_LE(t.elapsed(), kFastWatchdogMs + 1500);
        EXPECT_FALSE(w->Session->link().LinkOpen);
        EXPECT_FALSE(w->Session->pending().any());
        EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
        EXPECT_FALSE(w->Session->pumpRunning());
        EXPECT_TRUE(w->WritesHeld); // no read-back ever happened
        // Only the version request went out: a foreign device gets no read chain.
        EXPECT_EQ(w.commands(), std::vector<int>{protocol::CmdVersion});
    }
}

TEST_F(Link, UnpluggedPortIsClosedQuietlyAndReportedByTheWatchdog) {
    Window w(linkPath(), trace(), kFast);
    {
        Sim sim(Unpaced({QStringLiteral("--link"), linkPath(), QStringLiteral("--hangup-after-ms"),
                         QStringLiteral("1000")}));
        ASSERT_FALSE(sim.path().isEmpty());
        w->btn_connect->click();
        ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));
        ASSERT_TRUE(WaitFor([&] { return w->Session->portLost(); }, 5000));
    }
    // The port handle goes at once; the link stays "open" for the watchdog to report, and
    // no error storm eats the processor meanwhile.
    EXPECT_TRUE(WaitFor([&] { return !w->Session->transport()->isOpen(); }, 1000));
    EXPECT_TRUE(w->Session->link().LinkOpen);
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    ASSERT_TRUE(WaitFor([&] { return w.warningShown(); }, kWatchdogMs));
    Idle(300);
    const double cpu = CpuSeconds() - cpuBefore;
    EXPECT_LT(cpu, 0.5 * static_cast<double>(wall.elapsed()) / 1000.0)
        << cpu << " s of processor time in " << wall.elapsed() << " ms";
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));

    // The adapter is back: a new emulator at the same place, and Connect works again.
    Sim again(Unpaced({QStringLiteral("--link"), linkPath()}));
    w->btn_connect->click();
    EXPECT_FALSE(w.warningShown());
    ASSERT_TRUE(WaitFor([&] { return w.ready() && w->Session->link().HandshakeDone; }, kChainMs));
    EXPECT_TRUE(w->Session->transport()->isOpen());
}

TEST_F(Link, SpoiltMeterRepliesAreDroppedAndTheLinkRunsOn) {
    for (const char* fault : {"--corrupt-every", "--noise-every"}) {
        SCOPED_TRACE(fault);
        // Replies 1-4 are the read chain; every sixth one after that is spoilt.
        Sim sim(Unpaced({QString::fromLatin1(fault), QStringLiteral("6")}));
        Window w(sim.path(), trace(), kFast);
        w->btn_connect->click();
        ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));
        const int metersBefore = w.countSent(protocol::CmdMeter);
        const auto asked = [&] { return w.countSent(protocol::CmdMeter) - metersBefore; };
        // Long enough that the watchdog would have ended a link fed by nothing.
        const int enough = 2 * kFastWatchdogMs / kFast.pacing.pump;
        // Every reply the handler takes, counted as it comes.
        int seen = 0;
        const QMetaObject::Connection counting =
            QObject::connect(w->Session, &session::DeviceSession::meterArrived, [&] { ++seen; });
        ASSERT_TRUE(WaitFor([&] { return asked() >= enough; }, 20 * enough * kFast.pacing.pump));
        QObject::disconnect(counting);
        EXPECT_GE(seen, asked() / 2);
        EXPECT_LE(seen, asked() - 2); // some replies were spoilt and never reached the handler
        // Sound replies keep the watchdog fed: longer than its limit and still connected.
        EXPECT_TRUE(w->Session->link().LinkOpen);
        EXPECT_FALSE(w.warningShown());
        EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Disconnect"));
    }
}

TEST_F(Link, SpoiltReplyInTheChainStopsItAndTheWatchdogEndsTheLink) {
    Window w(linkPath(), trace(), kFast);
    {
        // The second reply, the names, is spoilt.
        Sim sim(Unpaced({QStringLiteral("--link"), linkPath(), QStringLiteral("--corrupt-every"),
                         QStringLiteral("2")}));
        w->btn_connect->click();
        ASSERT_TRUE(WaitFor([&] { return w.warningShown(); }, kChainMs + kWatchdogMs));
        EXPECT_EQ(w.commands(), (std::vector<int>{protocol::CmdVersion, protocol::CmdPresetNames}));
        EXPECT_FALSE(w->Session->link().LinkOpen);
        EXPECT_TRUE(w->WritesHeld);
    }
    Sim sound(Unpaced({QStringLiteral("--link"), linkPath()}));
    w->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));
    EXPECT_FALSE(w.warningShown());
}

TEST_F(Link, PumpSendsQueuedBlocksOnePerTickLowestFirst) {
    Sim sim(Unpaced({QStringLiteral("--trace"), simTrace()}));
    Window w(sim.path(), trace(), kFast);
    // The pump tick each frame went out on. The counter's handler runs after the pump's own,
    // so a frame sent by tick k finds it at k - 1.
    int ticks = 0;
    QObject::connect(session::TestAccess::timer(*w->Session, "tmr_pulseframe"), &QTimer::timeout,
                     [&] { ++ticks; });
    std::vector<int> tickOf;
    const auto record = w->Session->frameSentHook();
    w->Session->setFrameSentHook([&, record](std::span<const std::uint8_t> f) {
        record(f);
        tickOf.push_back(ticks);
    });
    w->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));
    ASSERT_TRUE(WaitFor([&] { return w.countSent(protocol::CmdMeter) >= 1; }, 2000));

    const std::size_t from = w.sent.size();
    w->GroupImage.setByte(57, model::filter::LpfType, 7);
    w->GroupImage.setByte(40, model::band::Freq, 120);
    w->GroupImage.setByte(2, model::band::Type, 3);
    for (int n : {57, 40, 2})
        w->Session->queueEdit(n);
    ASSERT_TRUE(WaitFor([&] { return w.sent.size() >= from + 5; }, 4000));

    const auto head = [&](std::size_t i) {
        const auto& b = w.sent[i].bytes;
        return apptest::Hex(std::span(b).subspan(protocol::kOffKind, 4));
    };
    // Main slot 2, Mid slot 3, Low slot 1: block order, one per tick, then the meters.
    EXPECT_EQ((std::vector<std::string>{head(from), head(from + 1), head(from + 2)}),
              (std::vector<std::string>{"A1 00 00 02", "A1 00 02 03", "A1 00 03 01"}));
    EXPECT_EQ(w.sent[from + 3].bytes[protocol::kOffCommand], protocol::CmdMeter);
    EXPECT_EQ(w.sent[from + 4].bytes[protocol::kOffCommand], protocol::CmdMeter);
    for (std::size_t i = from + 1; i < from + 5; ++i)
        EXPECT_EQ(tickOf[i], tickOf[i - 1] + 1) << "frame " << i - from;
    EXPECT_FALSE(w->Session->pending().any());

    // The emulator received the three writes as sent.
    QFile simLines(simTrace());
    ASSERT_TRUE(simLines.open(QIODevice::ReadOnly));
    const QByteArray all = simLines.readAll();
    for (std::size_t i = from; i < from + 3; ++i)
        EXPECT_TRUE(all.contains(QByteArray::fromStdString(apptest::Hex(w.sent[i].bytes))))
            << apptest::Hex(w.sent[i].bytes);
}

// Disconnect pressed as the read chain asks for the working group: the group reply comes in
// the close delay and starts nothing again, so nobody is told later that the link was lost.
TEST_F(Link, AGroupReplyInTheCloseDelayLeavesTheLinkClosed) {
    Sim sim(Unpaced());
    Timing timing = kFast;
    timing.pacing.linkCloseDelay = 150;
    Window w(sim.path(), trace(), timing);
    const auto record = w->Session->frameSentHook();
    w->Session->setFrameSentHook([&, record](std::span<const std::uint8_t> f) {
        record(f);
        if (f.size() > protocol::kOffCommand && f[protocol::kOffCommand] == protocol::CmdGroup)
            QTimer::singleShot(0, w.form.get(), [&] { w->btn_connect->click(); });
    });
    bool arrived = false;
    QObject::connect(w->Session, &session::DeviceSession::groupArrived, [&] { arrived = true; });
    w->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w->btn_connect->text() == QStringLiteral("Connect"); }));
    ASSERT_TRUE(arrived) << "the group reply came after the close delay";
    const std::size_t sent = w.sent.size();
    Idle(20 * timing.pacing.watchdogTick);
    EXPECT_FALSE(w.warningShown());
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_FALSE(w->Session->watchdogRunning());
    EXPECT_EQ(w.sent.size(), sent);
}

// dspsim loses one meter reply; a burst of fourteen queued blocks follows at once. A meter
// request goes between them in time, so the live unit keeps its link and gets every block.
TEST_F(Link, OneLostMeterReplyBeforeABurstKeepsTheLink) {
    // Replies 1 to 4 are the read chain; the 8th, the fourth meter reply, is lost.
    Sim sim(Unpaced({QStringLiteral("--drop-every"), QStringLiteral("8")}));
    Window w(sim.path(), trace(), kFast);
    int meters = 0;
    const auto record = w->Session->frameSentHook();
    w->Session->setFrameSentHook([&, record](std::span<const std::uint8_t> f) {
        record(f);
        if (f.size() > protocol::kOffCommand && f[protocol::kOffCommand] == protocol::CmdMeter &&
            ++meters == 4)
            for (int unit = 0; unit < 14; ++unit)
                session::TestAccess::pending(*w->Session).set(unit);
    });
    w->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));
    ASSERT_TRUE(WaitFor([&] { return meters >= 4 && !w->Session->pending().any(); }, 4000));
    EXPECT_TRUE(w->Session->link().LinkOpen);
    EXPECT_FALSE(w.warningShown());
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Disconnect"));
}

TEST_F(Link, DemoDeviceIsListedLastAndAnswers) {
    // What --demo sets up: the emulator inside the program on a pseudo-terminal of its own.
    device::BusOptions bus;
    bus.baud = 0;
    device::EmulatedPort demo{bus};
    std::string error;
    ASSERT_TRUE(demo.start(error)) << error;
    apptest::WindowOptions options;
    options.timing = kFast;
    options.demoPort = QString::fromStdString(demo.slavePath());
    Window w(options);

    ASSERT_GE(w->cbb_comport->count(), 1);
    EXPECT_EQ(w->cbb_comport->currentIndex(), w->cbb_comport->count() - 1);
    EXPECT_EQ(w->cbb_comport->currentText(), QStringLiteral("DEMO"));
    w->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kChainMs));
    EXPECT_EQ(w->GroupImage, device::MakeDemoDevice(1).working);
    w->Session->closeLink();
    demo.stop();
}
