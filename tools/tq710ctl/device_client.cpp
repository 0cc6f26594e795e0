#include "device_client.h"

#include "link/open_help.h"
#include "protocol/assembly.h"
#include "protocol/block_request.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace ctl {

namespace {

// Received bytes are handed over at once: the reply assembly runs on every delivery, and
// the time a command takes stays that of its frames on the wire.
constexpr int kCollectMs = 1;
// How often a wait looks whether the port has gone.
constexpr int kPortWatchMs = 50;
constexpr int kMinScaledTimeoutMs = 1500;

int Scale(int ms, double factor) {
    return std::max(1, static_cast<int>(ms * factor));
}

// Where a port name points: "ttyUSB0" is /dev/ttyUSB0, a path is itself.
QString SystemPath(const QString& location) {
    return location.startsWith(QLatin1Char('/')) ? location : QStringLiteral("/dev/") + location;
}

} // namespace

ClientTiming ClientTiming::scaled(double factor) const {
    ClientTiming t = *this;
    for (int* v : {&t.pumpTick, &t.storedGroupRead, &t.storedGroupWrite, &t.nameWrite,
                   &t.groupWriteWait, &t.namesReadDelay})
        *v = Scale(*v, factor);
    t.replyTimeout = std::max(kMinScaledTimeoutMs, Scale(replyTimeout, factor));
    return t;
}

std::span<const std::uint8_t> DeviceClient::Exchange::payload() const {
    return protocol::Payload(frame);
}

DeviceClient::DeviceClient(const ClientTiming& timing, QObject* parent)
    : QObject(parent), timing_(timing), link_(kCollectMs) {
    connect(&link_, &transport::SerialLink::dataReceived, this, &DeviceClient::onData);
}

DeviceClient::~DeviceClient() {
    link_.CloseSerialPort();
}

bool DeviceClient::open(const QString& location) {
    location_ = location;
    openFailure_.clear();
    if (link_.OpenSerialPort(location)) {
        link_.StartReceiveWait();
        return true;
    }
    const QString path = SystemPath(location);
    const QString head = QStringLiteral("cannot open %1: ").arg(location);
    switch (link_.openError()) {
    case QSerialPort::DeviceNotFoundError:
        openFailure_ = head + QStringLiteral("no such port (tq710ctl ports lists them)");
        break;
    case QSerialPort::PermissionError:
        // Qt says the same for a port we may not open and for one held by another program.
        if (transport::LacksPermission(path.toStdString())) {
            // The reason and the group to join, as the window says them, on one line.
            const std::string help =
                transport::SerialOpenHelp(path.toStdString(), link_.errorString().toStdString());
            openFailure_ = head + QString::fromStdString(help).replace(QLatin1Char('\n'),
                                                                       QStringLiteral(". "));
        } else {
            openFailure_ = head + QStringLiteral("the port is in use by another program (%1); "
                                                 "close that program and try again.")
                                      .arg(link_.errorString());
        }
        break;
    default:
        openFailure_ = head + link_.errorString();
        break;
    }
    return false;
}

void DeviceClient::send(std::span<const std::uint8_t> bytes) {
    link_.WriteSerialFrame(bytes);
}

void DeviceClient::onData(const QByteArray& bytes) {
    rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    if (!awaited_ || awaited_->done)
        return; // kept until the next request clears them
    const protocol::Assembly a = protocol::AssembleReply(rx_);
    switch (a.status) {
    case protocol::Assembly::Incomplete:
        return;
    case protocol::Assembly::Dropped:
        rx_.clear(); // noise, or a reply whose head was lost: the timeout decides
        return;
    case protocol::Assembly::Complete:
        break;
    }
    Awaited& w = *awaited_;
    w.result.frame.assign(a.frame.begin(), a.frame.end());
    rx_.clear(); // whatever followed the frame goes with it, as in the window
    const protocol::DispatchEntry* e = protocol::FindDispatch(a.header.command);
    const bool mine = a.dispatch && e && a.header.command == w.command &&
                      a.header.index == w.index && w.result.frame[protocol::kOffDeviceId] == w.id &&
                      a.header.length == e->payloadLength;
    w.result.outcome = mine ? Outcome::Answered : Outcome::Stray;
    w.done = true;
    if (loop_)
        loop_->quit();
}

DeviceClient::Exchange DeviceClient::await(std::uint8_t id, std::uint8_t command,
                                           std::uint8_t index, int ms) {
    Awaited w{id, command, index, {}, false};
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer watch;
    connect(&watch, &QTimer::timeout, &loop, [&] {
        if (link_.portLost())
            loop.quit();
    });
    awaited_ = &w;
    loop_ = &loop;
    // Bytes that came during the send are judged before the loop waits for more.
    if (!rx_.empty())
        onData({});
    if (!w.done) {
        timeout.start(std::max(1, ms));
        watch.start(kPortWatchMs);
        loop.exec();
    }
    awaited_ = nullptr;
    loop_ = nullptr;
    if (!w.done)
        w.result.outcome = link_.portLost() ? Outcome::PortLost : Outcome::Lost;
    return w.result;
}

DeviceClient::Exchange DeviceClient::read(std::uint8_t id, std::uint8_t command, std::uint8_t index,
                                          Attempts attempts) {
    Exchange ex;
    for (int attempt = 0; attempt < static_cast<int>(attempts); ++attempt) {
        rx_.clear();
        encoder_.BuildRead(id, index, command, 0);
        send(encoder_.TxFrameText);
        ex = await(id, command, index, timing_.replyTimeout);
        if (ex.outcome == Outcome::Answered || ex.outcome == Outcome::PortLost)
            break;
    }
    return ex;
}

bool DeviceClient::probe(std::uint8_t id, int ms) {
    rx_.clear();
    encoder_.BuildRead(id, 0, protocol::CmdMeter, 0);
    QElapsedTimer since;
    since.start();
    send(encoder_.TxFrameText);
    bool hit = false;
    // A late reply of another id is no hit, and the right one may still follow it.
    for (int left = ms; left > 0 && !hit; left = ms - static_cast<int>(since.elapsed())) {
        const Exchange ex = await(id, protocol::CmdMeter, 0, left);
        if (ex.outcome != Outcome::Stray) {
            hit = ex.answered();
            break;
        }
    }
    waitSince(since, ms);
    return hit;
}

bool DeviceClient::writeUnit(std::uint8_t id, int unit, const model::GroupImage& image,
                             const model::SystemData& system) {
    if (!protocol::BuildBlockFrame(encoder_, id, unit, image, system))
        return false;
    send(encoder_.TxFrameText);
    return !portLost();
}

bool DeviceClient::writeName(std::uint8_t id, std::uint8_t group,
                             std::span<const std::uint8_t, protocol::kNamePayload> name) {
    encoder_.BuildNameWrite(id, group, name);
    send(encoder_.TxFrameText);
    return !portLost();
}

bool DeviceClient::writeGroup(std::uint8_t id, std::uint8_t command, std::uint8_t index,
                              std::span<const std::uint8_t, protocol::kGroupPayload> group) {
    encoder_.BuildBulkHead(id, index, command);
    send(encoder_.TxFrameText);
    encoder_.BuildBulkBody(group);
    send(encoder_.TxFrameText);
    return !portLost();
}

void DeviceClient::wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(std::max(0, ms), &loop, &QEventLoop::quit);
    loop.exec();
}

void DeviceClient::waitSince(const QElapsedTimer& since, int ms) {
    const qint64 left = ms - since.elapsed();
    if (left > 0)
        wait(static_cast<int>(left));
}

} // namespace ctl
