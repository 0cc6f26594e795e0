// The window through a real serial device server: Debian's ser2net bridges a dspsim
// pseudo-terminal to 127.0.0.1, as raw TCP and as telnet with RFC 2217. The read chain, an
// edit, a one-group save and an all-groups save go through it; the gateway is switched off
// in the middle and on again; one that cannot be reached, and one that never answers, are
// what a serial port that will not open and a silent unit are.
#include "editor_fixture.h"
#include "gateway_process.h"
#include "session_access.h"
#include "sim_process.h"
#include "window_fixture.h"

#include "link/network_transport.h"
#include "presets/preset_file.h"
#include "protocol/hex.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using apptest::Gateway;
using apptest::Sim;
using apptest::WaitFor;
using apptest::Window;

namespace {

constexpr int kChainMs = 6000;
constexpr int kTransferMs = 20000;
// A fifth of every interval: the watchdog acts after 13 x 50 ms.
const Timing kFast = Timing{}.scaled(0.2);

struct Kind {
    const char* name;
    Gateway::Kind kind;
};

void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

class NetworkLink : public testing::TestWithParam<Kind> {
protected:
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
    QString simTrace() const { return file(QStringLiteral("dspsim.trace")); }
};

std::string ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// Connected: the read chain ran to its end on this connection.
bool Connect(Window& w) {
    bool done = false;
    const auto c =
        QObject::connect(w->Session, &session::DeviceSession::groupArrived, [&] { done = true; });
    w->btn_connect->click();
    const bool ok = WaitFor([&] { return done && w->Session->link().LinkOpen; }, kChainMs);
    QObject::disconnect(c);
    return ok;
}

bool IsWrite(const std::vector<std::uint8_t>& f) {
    return f.size() > protocol::kOffKind && f[protocol::kOffKind] == protocol::kKindWrite;
}

} // namespace

TEST_P(NetworkLink, ReadChainEditAndBothSavesGoThroughTheGateway) {
    Sim sim({QStringLiteral("--baud"), QStringLiteral("0"), QStringLiteral("--trace"), simTrace()});
    Gateway gateway(sim.path(), GetParam().kind);
    ASSERT_TRUE(gateway.running()) << "ser2net: " << gateway.output().toStdString();
    Window w(gateway.location(), file(QStringLiteral("program.trace")), kFast);
    ASSERT_EQ(w->cbb_comport->currentText(), gateway.location());
    ASSERT_TRUE(Connect(w)) << gateway.output().toStdString();
    EXPECT_EQ(w->Session->link().DeviceLink, session::TransportKind::Network);

    // Over RFC 2217 the gateway's line was set to 9600 baud, as the gateway confirms.
    const auto* net = dynamic_cast<const transport::NetworkTransport*>(w->Session->transport());
    ASSERT_NE(net, nullptr);
    if (GetParam().kind == Gateway::Kind::Rfc2217) {
        ASSERT_NE(net->telnet(), nullptr);
        EXPECT_TRUE(net->telnet()->sendsBinary() && net->telnet()->receivesBinary());
        bool baud = false;
        for (const auto& r : net->telnet()->comPortReplies())
            baud = baud || (r.command == transport::telnet::kSetBaudRate &&
                            protocol::ToSpacedHex(r.value) == "00 00 25 80");
        EXPECT_TRUE(baud);
    } else {
        EXPECT_EQ(net->telnet(), nullptr);
    }

    // An edit reaches the unit: its block is in the emulator's record.
    const std::size_t before = w.sent.size();
    apptest::ClickInto(w->btn_in0_eq);
    apptest::TypeInto(w->edt_op3eq_freq[2], QStringLiteral("777"));
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (std::size_t i = before; i < w.sent.size() && block.empty(); ++i)
                if (IsWrite(w.sent[i].bytes))
                    block = w.sent[i].bytes;
            return !block.empty();
        },
        3000));
    const QByteArray received = "RX " + QByteArray::fromStdString(protocol::ToSpacedHex(block));
    ASSERT_TRUE(WaitFor(
        [&] {
            QFile trace(simTrace());
            return trace.open(QIODevice::ReadOnly) && trace.readAll().contains(received);
        },
        3000));

    // The working group saved through the gateway.
    const QString one = file(QStringLiteral("one.datdsp"));
    w.dialogs->fileAnswers = {one};
    w->btn_save_onegrp2pc->click();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(one); }, kTransferMs));
    EXPECT_EQ(presets::ReadOneGroupFile(ReadFile(one)).status, presets::ReadStatus::Good);

    // The twenty stored groups, the backup of the window.
    const QString all = file(QStringLiteral("all.datgrp"));
    w.dialogs->fileAnswers = {all};
    ASSERT_TRUE(WaitFor([&] { return w->Session->running() == session::Operation::None; }, 5000));
    w->btn_save_20grp2pc->click();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(all); }, kTransferMs));
    const presets::AllGroupsFile read = presets::ReadAllGroupsFile(ReadFile(all));
    EXPECT_EQ(read.status, presets::ReadStatus::Good);
    EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join('|').toStdString();
    EXPECT_TRUE(w->Session->link().LinkOpen);
}

TEST_P(NetworkLink, AGatewaySwitchedOffEndsInTheWarningWindowAndComesBack) {
    Sim sim({QStringLiteral("--baud"), QStringLiteral("0")});
    Gateway gateway(sim.path(), GetParam().kind);
    ASSERT_TRUE(gateway.running());
    Window w(gateway.location(), file(QStringLiteral("program.trace")), kFast);
    ASSERT_TRUE(Connect(w));
    session::TestAccess::pending(*w->Session).set(20); // an edit on its way dies with the link
    gateway.stop();
    ASSERT_TRUE(WaitFor([&] { return w.warningShown(); }, 13 * kFast.pacing.watchdogTick + 3000));
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_FALSE(w->Session->pending().any());
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
    // Nothing goes out after it, however long the user waits.
    const std::size_t sent = w.sent.size();
    apptest::Idle(20 * kFast.pacing.pump);
    EXPECT_EQ(w.sent.size(), sent);

    // Switched on again: Connect works as before.
    ASSERT_TRUE(gateway.start());
    w->Form4->hide();
    ASSERT_TRUE(Connect(w)) << gateway.output().toStdString();
    EXPECT_TRUE(w->Session->link().HandshakeDone);
}

INSTANTIATE_TEST_SUITE_P(Gateways, NetworkLink,
                         testing::Values(Kind{"Raw", Gateway::Kind::Raw},
                                         Kind{"Rfc2217", Gateway::Kind::Rfc2217}),
                         [](const auto& info) { return std::string(info.param.name); });

// A gateway that cannot be reached is a port that will not open, in the same words.
TEST(NetworkGateway, ARefusedConnectionSaysSoAsAPortThatWillNotOpen) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QString location = QStringLiteral("tcp://127.0.0.1:%1").arg(probe.serverPort());
    probe.close(); // nobody listens there now
    Window w(location, QString(), kFast);
    w->btn_connect->click();
    ASSERT_EQ(w.dialogs->messages.size(), 1);
    EXPECT_TRUE(w.dialogs->messages[0].startsWith(QStringLiteral("No port or in use.\n")))
        << w.dialogs->messages[0].toStdString();
    EXPECT_TRUE(w.dialogs->messages[0].contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << w.dialogs->messages[0].toStdString();
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_TRUE(w.sent.empty());
}

// The wrong form for a gateway's port loses every frame byte 0xFF (a raw connection to a telnet
// port) or never gets the line agreed (RFC 2217 to a raw port): Connect refuses it and names
// the form that works, sending no frame.
TEST(NetworkGateway, TheWrongFormForAPortIsNamedWithTheRightOne) {
    struct Case {
        const char* name;
        Gateway::Kind kind;    // what the port is
        const char* given;     // the form the user gave
        const char* suggested; // the form the message names
    };
    const Case cases[] = {
        {"raw to a telnet port", Gateway::Kind::Rfc2217, "tcp", "rfc2217"},
        {"RFC 2217 to a raw port", Gateway::Kind::Raw, "rfc2217", "tcp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim({QStringLiteral("--baud"), QStringLiteral("0")});
        Gateway gateway(sim.path(), c.kind);
        ASSERT_TRUE(gateway.running());
        const QString given = QStringLiteral("%1://127.0.0.1:%2").arg(c.given).arg(gateway.port());
        Window w(given, QString(), kFast);
        w->btn_connect->click();
        ASSERT_TRUE(WaitFor([&] { return !w.dialogs->messages.isEmpty(); }, kChainMs));
        const QString message = w.dialogs->messages[0];
        EXPECT_TRUE(message.startsWith(QStringLiteral("No port or in use.\n")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(
            QStringLiteral("use %1://127.0.0.1:%2").arg(c.suggested).arg(gateway.port())))
            << message.toStdString();
        EXPECT_FALSE(w->Session->link().LinkOpen);
        EXPECT_TRUE(w.sent.empty());
    }
}

// One that takes the connection and never answers is a silent unit: the watchdog ends it.
// Over IPv4 and, in its bracketed form, IPv6.
TEST(NetworkGateway, OneThatNeverAnswersIsASilentUnit) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        const QHostAddress address{QString::fromLatin1(host)};
        QTcpServer server;
        if (!server.listen(address, 0)) {
            ASSERT_EQ(address.protocol(), QAbstractSocket::IPv6Protocol) << "no IPv4 loopback";
            continue; // a machine without ::1
        }
        QByteArray heard;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, [&, s] { heard += s->readAll(); });
        });
        const QString shown = address.protocol() == QAbstractSocket::IPv6Protocol
                                  ? QStringLiteral("[%1]").arg(host)
                                  : QString::fromLatin1(host);
        Window w(QStringLiteral("tcp://%1:%2").arg(shown).arg(server.serverPort()), QString(),
                 kFast);
        w->btn_connect->click();
        EXPECT_TRUE(w->Session->link().LinkOpen);
        ASSERT_TRUE(
            WaitFor([&] { return w.warningShown(); }, 13 * kFast.pacing.watchdogTick + 3000));
        EXPECT_FALSE(w->Session->link().LinkOpen);
        // The identification request went out as on a serial line, byte for byte.
        EXPECT_EQ(
            protocol::ToSpacedHex(std::span(reinterpret_cast<const std::uint8_t*>(heard.data()),
                                            static_cast<std::size_t>(heard.size()))),
            "A5 A5 A5 00 A2 00 A0 00 00 00 02 AA");
    }
}

namespace {

// Probes of 25 ms on a serial line, 75 ms at most through a gateway.
const Timing kSearch = Timing{}.scaled(0.25);

QStringList SimIds(const char* ids, QStringList more = {}) {
    return QStringList{QStringLiteral("--baud"), QStringLiteral("0"), QStringLiteral("--ids"),
                       QString::fromLatin1(ids)} +
           more;
}

} // namespace

// Through a gateway a reply that comes after its probe's time counts for the id it carries.
TEST(NetworkSearch, AQuickSearchThroughAGatewayCountsLateRepliesForTheirIds) {
    // Each reply 100 ms after its request, later than the 75 ms a probe waits.
    Sim sim(SimIds("2,5", {QStringLiteral("--delay-ms"), QStringLiteral("100")}));
    Gateway gateway(sim.path(), Gateway::Kind::Raw);
    ASSERT_TRUE(gateway.running());
    apptest::WindowOptions o;
    o.timing = kSearch;
    o.ports = {gateway.location()};
    Window w(o);
    w->btn_quicksearchClick();
    EXPECT_EQ(w->mmo_s_result->toPlainText(),
              QStringLiteral("\n%1--Device ID:2 , 5 , ").arg(gateway.location()));
    EXPECT_EQ(w->cbb_deviceid->currentIndex(), 1) << "the first id found is chosen";
    EXPECT_EQ(w->cbb_comport->currentText(), gateway.location());
}

// One that cannot be reached is named on its line and skipped, as a port that will not open.
TEST(NetworkSearch, AGatewayThatCannotBeReachedIsNamedAndSkipped) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QString refused = QStringLiteral("tcp://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    Sim sim(SimIds("4"));
    apptest::WindowOptions o;
    o.timing = kSearch;
    o.ports = {sim.path(), refused};
    Window w(o);
    w->btn_quicksearchClick();
    const QStringList lines = w->mmo_s_result->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], sim.path() + QStringLiteral("--Device ID:4 , "));
    EXPECT_TRUE(lines[2].startsWith(refused + QStringLiteral("--Device ID:(not searched: No port "
                                                             "or in use. ")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("refused"), Qt::CaseInsensitive));
}

// The start-up search asks only the serial ports: an offline gateway costs nothing at start.
TEST(NetworkSearch, TheStartUpSearchLeavesTheGatewaysOut) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        server.nextPendingConnection()->close();
    });
    Sim sim(SimIds("1"));
    apptest::WindowOptions o;
    o.timing = kSearch;
    o.ports = {sim.path(), QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())};
    o.bootSearch = true;
    Window w(o);
    ASSERT_TRUE(WaitFor([&] { return !w->rzgrpbx_sch_result->isHidden(); }, 5000));
    EXPECT_EQ(w->mmo_s_result->toPlainText(),
              QStringLiteral("\n%1--Device ID:1 , ").arg(sim.path()));
    apptest::Idle(200);
    EXPECT_EQ(connections, 0);
}

// A gateway slow to take the connection: the window stays live while Connect waits, a second
// press is ignored, and after the wait the user is told once.
TEST(NetworkGateway, ConnectWaitsForASlowGatewayWithTheWindowLive) {
    // A listening socket with no room in its queue: the kernel answers no further SYN.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const quint16 port = ntohs(addr.sin_port);
    QTcpSocket filler; // takes the one place in the queue
    filler.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(filler.waitForConnected(2000));

    Window w(QStringLiteral("tcp://127.0.0.1:%1").arg(port), QString(), kFast);
    int ticks = 0;
    QTimer live;
    QObject::connect(&live, &QTimer::timeout, [&] { ++ticks; });
    live.start(20);
    bool pressedAgain = false;
    QTimer::singleShot(100, [&] {
        pressedAgain = w->Session->connecting();
        w->btn_connect->click();
    });
    QElapsedTimer t;
    t.start();
    w->btn_connect->click();
    EXPECT_GE(t.elapsed(), kFast.pacing.networkConnect - 50);
    EXPECT_TRUE(pressedAgain) << "the second press came while Connect waited";
    EXPECT_GE(ticks, kFast.pacing.networkConnect / 20 / 2) << "the window's timers ran meanwhile";
    ASSERT_EQ(w.dialogs->messages.size(), 1) << w.dialogs->messages.join('|').toStdString();
    EXPECT_TRUE(w.dialogs->messages[0].startsWith(QStringLiteral("No port or in use.\nno "
                                                                 "connection within")))
        << w.dialogs->messages[0].toStdString();
    EXPECT_FALSE(w->Session->link().LinkOpen);
    ::close(fd);
}

// Wire ids 13 and 15 (user ids 14 and 16) put a CR into the identification request, as the id
// and as the checksum. Through RFC 2217 it must reach the unit as it was sent, not as the CR
// NUL of a telnet line that is not yet binary, so the window connects at its first request.
TEST(NetworkGateway, AFrameWithACrConnectsThroughRfc2217AtTheFirstRequest) {
    for (const int id : {14, 16}) {
        SCOPED_TRACE(id);
        QTemporaryDir dir;
        const QString trace = dir.filePath(QStringLiteral("dspsim.trace"));
        Sim sim(SimIds(QByteArray::number(id).constData(), {QStringLiteral("--trace"), trace}));
        Gateway gateway(sim.path(), Gateway::Kind::Rfc2217);
        ASSERT_TRUE(gateway.running()) << gateway.output().toStdString();
        Window w(gateway.location(), QString(), kFast);
        w->cbb_deviceid->setCurrentIndex(id - 1);
        emit w->cbb_deviceid->activated(id - 1);
        ASSERT_TRUE(Connect(w)) << w.dialogs->messages.join('|').toStdString();
        EXPECT_EQ(w.countSent(protocol::CmdVersion), 1);
        EXPECT_FALSE(w.warningShown());
        // The unit's first frame is the window's first, byte for byte.
        ASSERT_FALSE(w.sent.empty());
        const QByteArray first =
            " RX " + QByteArray::fromStdString(protocol::ToSpacedHex(w.sent.front().bytes)) + '\n';
        const QByteArray lines = QByteArray::fromStdString(ReadFile(trace));
        EXPECT_FALSE(lines.contains("RX-SKIPPED")) << lines.toStdString();
        const qsizetype rx = lines.indexOf(" RX ");
        ASSERT_GE(rx, 0) << lines.toStdString();
        EXPECT_EQ(lines.mid(rx, first.size()), first) << lines.toStdString();
    }
}

// A gateway switched off in the middle of the search: its line keeps what it found and says
// that the gateway went away and after which id; the ports after it are searched all the same.
TEST(NetworkSearch, AGatewayLostDuringTheSearchIsNamedWithTheIdItWentAfter) {
    Sim behind(SimIds("2,9"));
    Gateway gateway(behind.path(), Gateway::Kind::Raw);
    ASSERT_TRUE(gateway.running());
    Sim serial(SimIds("4"));
    apptest::WindowOptions o;
    o.timing = kSearch;
    o.ports = {serial.path(), gateway.location()}; // the last port is searched first
    Window w(o);
    int probes = 0;
    auto record = w->Session->frameSentHook();
    w->Session->setFrameSentHook([&](std::span<const std::uint8_t> f) {
        record(f);
        if (!w->SearchRunning || f.size() <= protocol::kOffCommand ||
            f[protocol::kOffCommand] != protocol::CmdMeter)
            return;
        // Switched off as the seventh probe (id 7) goes out: before its reply is awaited,
        // so that the connection's end is seen within that probe, however slow the machine.
        if (++probes == 7)
            gateway.stop();
    });
    w->btn_quicksearchClick();
    EXPECT_EQ(w->mmo_s_result->toPlainText(),
              QStringLiteral("\n%1--Device ID:4 , \n%2--Device ID:2 , (the gateway went away "
                             "after id 6)")
                  .arg(serial.path(), gateway.location()));
}
