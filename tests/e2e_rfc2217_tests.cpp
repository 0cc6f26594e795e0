// An RFC 2217 gateway played step by step on 127.0.0.1 against the network transport, and
// once against the window: no frame goes before binary transmission holds both ways and the
// four settings of the line are confirmed, and a gateway that will not agree is refused, in
// words that say why, within the connect budget.
#include "window_fixture.h"

#include "link/network_transport.h"
#include "link/telnet_codec.h"
#include "protocol/hex.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace transport::telnet;
using apptest::WaitFor;

namespace {

constexpr int kConnectMs = 600;
constexpr int kQuietMs = 20;
// What a refusal may take beyond the gateway's answer: a busy machine's scheduling.
constexpr int kSlackMs = 400;

QByteArray Wire(std::initializer_list<int> bytes) {
    QByteArray b;
    for (int v : bytes)
        b.append(static_cast<char>(v));
    return b;
}

QByteArray Confirm(std::uint8_t command, std::initializer_list<int> value) {
    QByteArray b = Wire({kIac, kSb, kOptComPort, kServerReply + command});
    b += Wire(value);
    return b + Wire({kIac, kSe});
}

// What our side sends on connecting, and the four settings once DO COM-PORT came.
const QByteArray kOpening =
    Wire({kIac, kWill, kOptBinary, kIac, kDo, kOptBinary, kIac, kWill, kOptComPort});
const QByteArray kSettings =
    Wire({kIac,        kSb,  kOptComPort, kSetBaudRate, 0,   0,           0x25,
          0x80,        kIac, kSe,         kIac,         kSb, kOptComPort, kSetDataSize,
          8,           kIac, kSe,         kIac,         kSb, kOptComPort, kSetParity,
          kParityNone, kIac, kSe,         kIac,         kSb, kOptComPort, kSetStopSize,
          kStopOne,    kIac, kSe});

const QByteArray kDoBinary = Wire({kIac, kDo, kOptBinary});
const QByteArray kWillBinary = Wire({kIac, kWill, kOptBinary});
const QByteArray kDoComPort = Wire({kIac, kDo, kOptComPort});
const QByteArray kBaud = Confirm(kSetBaudRate, {0, 0, 0x25, 0x80});
const QByteArray kData = Confirm(kSetDataSize, {8});
const QByteArray kParity = Confirm(kSetParity, {kParityNone});
const QByteArray kStop = Confirm(kSetStopSize, {kStopOne});

// The identification request of wire id 13: a CR as the id, which a line not yet binary
// would send as CR NUL.
const QByteArray kFrame =
    Wire({0xA5, 0xA5, 0xA5, 0x0D, 0xA2, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x0F, 0xAA});

// One answer of the gateway, given once the client has sent `awaited` (anywhere in what it
// sent so far).
struct Step {
    QByteArray awaited;
    QByteArray answer;
};

// Plays its steps in order, each at least a pause after the one before, so that a client that
// went ahead too early would send its frame between two of them.
class ScriptedGateway : public QObject {
public:
    explicit ScriptedGateway(std::vector<Step> script) : script_(std::move(script)) {
        listening_ = server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        pause_.setSingleShot(true);
        pause_.setInterval(10);
        connect(&pause_, &QTimer::timeout, this, &ScriptedGateway::next);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            socket_ = server_.nextPendingConnection();
            connect(socket_, &QTcpSocket::readyRead, this, [this] {
                heard_ += socket_->readAll();
                // The frame's first byte; no byte of the negotiation is 0xA5.
                if (dataAfterStep_ < 0 && heard_.contains(char(0xA5)))
                    dataAfterStep_ = static_cast<int>(answered_);
                next();
            });
            connect(socket_, &QTcpSocket::disconnected, this, [this] { closed_ = true; });
            next();
        });
    }

    bool listening() const { return listening_; }
    QString location() const {
        return QStringLiteral("rfc2217://127.0.0.1:%1").arg(server_.serverPort());
    }
    QString who() const {
        return QStringLiteral("the gateway at 127.0.0.1:%1").arg(server_.serverPort());
    }
    std::size_t answered() const { return answered_; }
    std::size_t steps() const { return script_.size(); }
    // How many steps had been answered when the first frame byte came; -1: none came.
    int dataAfterStep() const { return dataAfterStep_; }
    const QByteArray& heard() const { return heard_; }
    bool closed() const { return closed_; }
    void send(const QByteArray& bytes) { socket_->write(bytes); }

private:
    void next() {
        if (!socket_ || pause_.isActive() || answered_ == script_.size() ||
            !heard_.contains(script_[answered_].awaited))
            return;
        socket_->write(script_[answered_].answer);
        ++answered_;
        pause_.start();
    }

    QTcpServer server_;
    QTimer pause_;
    QTcpSocket* socket_ = nullptr;
    std::vector<Step> script_;
    std::size_t answered_ = 0;
    QByteArray heard_;
    int dataAfterStep_ = -1;
    bool listening_ = false;
    bool closed_ = false;
};

struct Order {
    const char* what;
    std::vector<Step> script;
};

void PrintTo(const Order& o, std::ostream* os) {
    *os << o.what;
}

class AgreedGateway : public testing::TestWithParam<Order> {};

struct Refusal {
    const char* what;
    std::vector<Step> script;
    std::string refusal; // after "the gateway at HOST:PORT "
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.what;
}

class RefusingGateway : public testing::TestWithParam<Refusal> {};

QByteArray Subnegotiation(int size) {
    return Wire({kIac, kSb, kOptComPort, 107}) + QByteArray(size - 2, '\0') + Wire({kIac, kSe});
}

} // namespace

// Whatever order the gateway answers in, open() returns only after its last answer, and the
// frame written then reaches it whole: its CR is not followed by a NUL.
TEST_P(AgreedGateway, TheFirstFrameGoesOnlyOnceTheLineIsAgreed) {
    ScriptedGateway gateway(GetParam().script);
    ASSERT_TRUE(gateway.listening());
    transport::NetworkTransport t(kQuietMs, kConnectMs);
    ASSERT_TRUE(t.open(gateway.location())) << t.errorString().toStdString();
    EXPECT_EQ(gateway.answered(), gateway.steps()) << "open() returned before the last answer";
    t.writeFrame(std::span(reinterpret_cast<const std::uint8_t*>(kFrame.constData()),
                           static_cast<std::size_t>(kFrame.size())));
    ASSERT_TRUE(WaitFor([&] { return gateway.heard().endsWith(kFrame); }, 2000))
        << protocol::ToSpacedHex(
               std::span(reinterpret_cast<const std::uint8_t*>(gateway.heard().constData()),
                         static_cast<std::size_t>(gateway.heard().size())));
    EXPECT_EQ(gateway.dataAfterStep(), static_cast<int>(gateway.steps()));
    EXPECT_TRUE(gateway.heard().startsWith(kOpening));
    EXPECT_TRUE(t.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Orders, AgreedGateway,
                         testing::Values(Order{"Ser2netsOrder",
                                               {{kOpening, kDoBinary},
                                                {{}, kWillBinary},
                                                {{}, kDoComPort},
                                                {kSettings, kBaud},
                                                {{}, kData},
                                                {{}, kParity},
                                                {{}, kStop}}},
                                         Order{"TheServersBinaryLast",
                                               {{kOpening, kDoBinary},
                                                {{}, kDoComPort},
                                                {kSettings, kStop},
                                                {{}, kParity},
                                                {{}, kData},
                                                {{}, kBaud},
                                                {{}, kWillBinary}}},
                                         Order{"OurBinaryLast",
                                               {{kOpening, kDoComPort},
                                                {kSettings, kBaud + kData + kParity + kStop},
                                                {{}, kWillBinary},
                                                {{}, kDoBinary}}}),
                         [](const auto& info) { return std::string(info.param.what); });

// Each refusal ends open() at once, with the reason, and closes the connection; silence ends
// it when the connect budget is spent.
TEST_P(RefusingGateway, OpenFailsSayingWhyWithinTheBound) {
    ScriptedGateway gateway(GetParam().script);
    ASSERT_TRUE(gateway.listening());
    transport::NetworkTransport t(kQuietMs, kConnectMs);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(t.open(gateway.location()));
    const qint64 took = clock.elapsed();
    // Total silence is a raw port's: the message names the form to use for one.
    std::string expected = gateway.who().toStdString() + " " + GetParam().refusal;
    if (GetParam().script.empty())
        expected.append(gateway.location()
                            .replace(QStringLiteral("rfc2217://"), QStringLiteral("tcp://"))
                            .toStdString());
    EXPECT_EQ(t.errorString().toStdString(), expected);
    EXPECT_EQ(gateway.answered(), gateway.steps());
    EXPECT_FALSE(t.isOpen());
    EXPECT_FALSE(t.linkLost());
    if (GetParam().script.empty()) {
        EXPECT_GE(took, kConnectMs - 10);
    }
    EXPECT_LE(took, kConnectMs + kSlackMs);
    EXPECT_TRUE(WaitFor([&] { return gateway.closed(); }, 2000));
    EXPECT_EQ(gateway.dataAfterStep(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusingGateway,
    testing::Values(
        Refusal{"WontBinary",
                {{kOpening, Wire({kIac, kWont, kOptBinary})}},
                "refuses binary transmission"},
        Refusal{"DontBinary",
                {{kOpening, kWillBinary}, {{}, Wire({kIac, kDont, kOptBinary})}},
                "refuses binary transmission"},
        Refusal{"DontComPort",
                {{kOpening, kDoBinary + kWillBinary}, {{}, Wire({kIac, kDont, kOptComPort})}},
                "does not offer the COM port option"},
        Refusal{"Baud19200",
                {{kOpening, kDoBinary + kWillBinary + kDoComPort},
                 {kSettings, Confirm(kSetBaudRate, {0, 0, 0x4B, 0x00})}},
                "keeps its port at 19200 baud"},
        Refusal{"SevenDataBits",
                {{kOpening, kDoBinary + kWillBinary + kDoComPort},
                 {kSettings, kBaud + Confirm(kSetDataSize, {7})}},
                "keeps its port at 7 data bits"},
        Refusal{"EvenParity",
                {{kOpening, kDoBinary + kWillBinary + kDoComPort},
                 {kSettings, kBaud + kData + Confirm(kSetParity, {kParityEven})}},
                "keeps its port at even parity"},
        Refusal{"TwoStopBits",
                {{kOpening, kDoBinary + kWillBinary + kDoComPort},
                 {kSettings, kBaud + kData + kParity + Confirm(kSetStopSize, {kStopTwo})}},
                "keeps its port at 2 stop bits"},
        Refusal{"OversizedSubnegotiation",
                {{kOpening, kDoBinary + Subnegotiation(300)}},
                "sends a subnegotiation longer than 256 bytes"},
        Refusal{"SilenceHalfway",
                {{kOpening, kDoBinary + kWillBinary}},
                "did not agree on its line within 0.6 s"},
        Refusal{"Silence",
                {},
                "negotiated nothing within 0.6 s: it is no RFC 2217 port; for a raw TCP port "
                "use "}),
    [](const auto& info) { return std::string(info.param.what); });

// Once agreed, a protocol error is a lost link, as a reset connection is: reported once.
TEST(Rfc2217Gateway, AnOversizedSubnegotiationAfterOpeningLosesTheLink) {
    ScriptedGateway gateway({{kOpening, kDoBinary + kWillBinary + kDoComPort},
                             {kSettings, kBaud + kData + kParity + kStop}});
    ASSERT_TRUE(gateway.listening());
    transport::NetworkTransport t(kQuietMs, kConnectMs);
    ASSERT_TRUE(t.open(gateway.location())) << t.errorString().toStdString();
    QSignalSpy lost(&t, &transport::Transport::lost);
    gateway.send(Subnegotiation(400));
    ASSERT_TRUE(WaitFor([&] { return t.linkLost(); }, 2000));
    EXPECT_EQ(t.errorString(), gateway.who() + " sends a subnegotiation longer than 256 bytes");
    EXPECT_TRUE(WaitFor([&] { return gateway.closed(); }, 2000));
    EXPECT_EQ(lost.count(), 1);
}

// A telnet port whose greeting comes only after a raw connection was opened: the link cannot
// go on (a frame's 0xFF would be a command there), and the reason names the form to use.
TEST(Rfc2217Gateway, ALateTelnetGreetingOnARawConnectionLosesTheLink) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QTcpSocket* accepted = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&] { accepted = server.nextPendingConnection(); });
    transport::NetworkTransport t(kQuietMs, kConnectMs);
    ASSERT_TRUE(t.open(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())))
        << t.errorString().toStdString();
    ASSERT_TRUE(WaitFor([&] { return accepted != nullptr; }, 2000));
    QSignalSpy lost(&t, &transport::Transport::lost);
    accepted->write(Wire({kIac, kWill, kOptSuppressGoAhead, kIac, kDo, kOptComPort}));
    ASSERT_TRUE(WaitFor([&] { return t.linkLost(); }, 2000));
    EXPECT_EQ(t.errorString(),
              QStringLiteral("the gateway at 127.0.0.1:%1 speaks telnet (RFC 2217); use "
                             "rfc2217://127.0.0.1:%1")
                  .arg(server.serverPort()));
    EXPECT_EQ(lost.count(), 1);
}

// The window tells the user why the gateway was refused, under the words of a port that will
// not open, and sends nothing.
TEST(Rfc2217Gateway, TheWindowShowsWhyTheGatewayWasRefused) {
    ScriptedGateway gateway({{kOpening, kDoBinary + kWillBinary + kDoComPort},
                             {kSettings, Confirm(kSetBaudRate, {0, 0, 0x4B, 0x00})}});
    ASSERT_TRUE(gateway.listening());
    apptest::Window w(gateway.location(), QString(), Timing{}.scaled(0.2));
    w->btn_connect->click();
    ASSERT_EQ(w.dialogs->messages.size(), 1);
    EXPECT_EQ(w.dialogs->messages[0], QStringLiteral("No port or in use.\n") + gateway.who() +
                                          QStringLiteral(" keeps its port at 19200 baud"));
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_TRUE(w.sent.empty());
}
