#include "link/network_transport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <variant>

namespace transport {

namespace {

// How long a raw connection waits for a telnet server's greeting, which comes at once.
constexpr qint64 kTelnetGreetingMs = 100;

} // namespace

NetworkTransport::NetworkTransport(int quietMs, int connectMs, QObject* parent)
    : StreamTransport(quietMs, parent), connectMs_(connectMs) {}

NetworkTransport::~NetworkTransport() {
    drop();
}

bool NetworkTransport::open(const QString& location) {
    drop();
    lost_ = false;
    error_.clear();
    const auto parsed = ParseNetworkLocation(location.toStdString());
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        error_ = QString::fromStdString(*why);
        return false;
    }
    const NetworkLocation& where = std::get<NetworkLocation>(parsed);

    // The connection and the agreement on the line share one budget, so that Connect waits
    // at most connectMs in all, however a gateway divides it between the two.
    QElapsedTimer spent;
    spent.start();
    auto socket = std::make_unique<QTcpSocket>();
    // The window stays live while the connection is made: timers, replies of nobody, input.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(socket.get(), &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket->connectToHost(QString::fromStdString(where.host), where.port);
    limit.start(connectMs_);
    if (socket->state() != QAbstractSocket::ConnectedState &&
        socket->error() == QAbstractSocket::UnknownSocketError)
        loop.exec();
    if (socket->state() != QAbstractSocket::ConnectedState) {
        error_ = socket->error() == QAbstractSocket::UnknownSocketError
                     ? QStringLiteral("no connection within %1 s").arg(connectMs_ / 1000.0)
                     : socket->errorString();
        socket->abort();
        return false;
    }
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_ = std::move(socket);
    ++serial_;
    connect(socket_.get(), &QTcpSocket::readyRead, this, &NetworkTransport::onReadyRead);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &NetworkTransport::onGone);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &NetworkTransport::onGone);
    gateway_ = QStringLiteral("the gateway at %1:%2")
                   .arg(where.host.find(':') == std::string::npos
                            ? QString::fromStdString(where.host)
                            : QStringLiteral("[%1]").arg(QString::fromStdString(where.host)))
                   .arg(where.port);
    greetingChecked_ = false;
    {
        NetworkLocation other = where;
        other.kind = where.kind == NetworkLocation::Kind::Raw ? NetworkLocation::Kind::Rfc2217
                                                              : NetworkLocation::Kind::Raw;
        otherForm_ = QString::fromStdString(LocationText(other));
    }
    if (where.kind == NetworkLocation::Kind::Rfc2217) {
        codec_.emplace();
        const auto opening = codec_->opening();
        socket_->write(reinterpret_cast<const char*>(opening.data()),
                       static_cast<qint64>(opening.size()));
        socket_->flush();
        if (!agree(connectMs_ - spent.elapsed())) {
            drop();
            return false;
        }
        return true;
    }
    // A telnet server greets at once with its negotiation; a raw port says nothing until the
    // unit answers. Greeted on a raw connection, the port is telnet: a frame's 0xFF would be
    // taken as a command there, so the link is refused, naming the form that works.
    const bool telnetGreeting =
        greetedByTelnet(std::min<qint64>(kTelnetGreetingMs, connectMs_ - spent.elapsed()));
    if (lost_) {
        lost_ = false; // nothing was open, so nothing is lost; error_ says what happened
        drop();
        return false;
    }
    if (telnetGreeting) {
        error_ = QStringLiteral("%1 speaks telnet (RFC 2217), which loses the bytes 0xFF of a raw "
                                "connection; use %2")
                     .arg(gateway_, otherForm_);
        drop();
        return false;
    }
    if (socket_->bytesAvailable() > 0)
        onReadyRead();
    return true;
}

// Waits, with the event loop running, at most `ms` for the first bytes of a raw connection
// and tells whether they are a telnet server's opening. Nothing is read.
bool NetworkTransport::greetedByTelnet(qint64 ms) {
    if (socket_->bytesAvailable() < 2 && ms > 0) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(socket_.get(), &QTcpSocket::readyRead, &loop, [&] {
            if (socket_->bytesAvailable() >= 2)
                loop.quit();
        });
        greeting_ = &loop;
        limit.start(static_cast<int>(ms));
        loop.exec();
        greeting_ = nullptr;
    }
    if (!socket_ || lost_)
        return false;
    const QByteArray first = socket_->peek(2);
    greetingChecked_ = first.size() >= 2;
    return telnet::LooksLikeTelnetOpening(
        std::span(reinterpret_cast<const std::uint8_t*>(first.constData()),
                  static_cast<std::size_t>(first.size())));
}

// Waits, with the event loop running, until the telnet side has agreed on the line or
// refused it, the connection ends, or `ms` have passed.
bool NetworkTransport::agree(qint64 ms) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // A coarse timer may end the wait a little early, and the refusal would then claim a
    // longer wait than was given.
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    agreeing_ = &loop;
    if (socket_->bytesAvailable() > 0)
        onReadyRead();
    if (!lost_ && codec_ && codec_->verdict() == telnet::Verdict::Pending && ms > 0) {
        limit.start(static_cast<int>(ms));
        loop.exec();
    }
    agreeing_ = nullptr;
    if (lost_) {
        lost_ = false; // nothing was open, so nothing is lost; error_ says what happened
        return false;
    }
    if (!socket_ || !codec_) {
        error_ = QStringLiteral("closed while %1 was agreeing on its line").arg(gateway_);
        return false;
    }
    switch (codec_->verdict()) {
    case telnet::Verdict::Agreed:
        // Whatever came before a frame was sent is nobody's reply.
        resetReceive();
        return true;
    case telnet::Verdict::Refused:
        error_ = gateway_ + QLatin1Char(' ') + QString::fromStdString(codec_->refusal());
        return false;
    case telnet::Verdict::Pending:
        break;
    }
    // Not one telnet command back: the port is raw TCP, and took the negotiation as data.
    if (!codec_->heardTelnet()) {
        error_ = QStringLiteral("%1 negotiated nothing within %2 s: it is no RFC 2217 port; for "
                                "a raw TCP port use %3")
                     .arg(gateway_)
                     .arg(connectMs_ / 1000.0)
                     .arg(otherForm_);
        return false;
    }
    error_ = QStringLiteral("%1 did not agree on its line within %2 s")
                 .arg(gateway_)
                 .arg(connectMs_ / 1000.0);
    return false;
}

void NetworkTransport::onReadyRead() {
    // While open() looks for a telnet greeting the bytes stay where they are.
    if (!socket_ || lost_ || greeting_)
        return;
    const QByteArray bytes = socket_->readAll();
    if (!codec_) {
        // A telnet greeting that came later than open() waited for: the link cannot go on.
        if (!greetingChecked_) {
            greetingChecked_ = true;
            if (telnet::LooksLikeTelnetOpening(
                    std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size())))) {
                lose(QStringLiteral("%1 speaks telnet (RFC 2217); use %2")
                         .arg(gateway_, otherForm_));
                return;
            }
        }
        received(bytes);
        return;
    }
    const telnet::Codec::Decoded d =
        codec_->decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())));
    if (!d.reply.empty())
        socket_->write(reinterpret_cast<const char*>(d.reply.data()),
                       static_cast<qint64>(d.reply.size()));
    if (agreeing_) {
        // No frame has gone yet, so any data now is no reply; it is dropped.
        if (codec_->verdict() != telnet::Verdict::Pending)
            agreeing_->quit();
        return;
    }
    // Once open, only a protocol error refuses: the link cannot go on after it.
    if (codec_->verdict() == telnet::Verdict::Refused) {
        lose(gateway_ + QLatin1Char(' ') + QString::fromStdString(codec_->refusal()));
        return;
    }
    if (!d.data.empty())
        received(QByteArray(reinterpret_cast<const char*>(d.data.data()),
                            static_cast<qsizetype>(d.data.size())));
}

void NetworkTransport::onGone() {
    if (socket_)
        lose(socket_->errorString());
}

// Closed or reset by the other side, the network gone, or a protocol error: the link is lost,
// once. The socket goes from the event loop, not from inside its own notification. While the
// line is still being agreed nothing is open yet: the wait ends and open() fails instead.
void NetworkTransport::lose(const QString& why) {
    if (lost_ || !socket_)
        return;
    lost_ = true;
    if (greeting_) {
        error_ = QStringLiteral("%1 ended the connection at once (%2)").arg(gateway_, why);
        greeting_->quit();
        return;
    }
    if (agreeing_) {
        error_ = QStringLiteral("%1 ended the connection before agreeing on its line (%2)")
                     .arg(gateway_, why);
        agreeing_->quit();
        return;
    }
    error_ = why;
    resetReceive();
    const unsigned failed = serial_;
    QMetaObject::invokeMethod(
        this,
        [this, failed] {
            if (failed == serial_)
                drop();
        },
        Qt::QueuedConnection);
    emit lost();
}

void NetworkTransport::writeFrame(std::span<const std::uint8_t> frame) {
    if (!socket_ || lost_ || frame.empty())
        return;
    if (codec_)
        write(codec_->encode(frame));
    else
        write(frame);
}

void NetworkTransport::write(std::span<const std::uint8_t> bytes) {
    const auto written = socket_->write(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qint64>(bytes.size()));
    // A write that is refused or short counts as a lost link, since the rest of the frame is not
    // sent again.
    if (written != static_cast<qint64>(bytes.size())) {
        onGone();
        return;
    }
    socket_->flush();
}

bool NetworkTransport::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void NetworkTransport::drop() {
    resetReceive();
    codec_.reset();
    if (socket_) {
        // Cut before abort(), whose disconnected signal would otherwise make onGone() report a
        // deliberate close as a loss.
        socket_->disconnect(this);
        socket_->abort();
        socket_.reset();
    }
}

void NetworkTransport::close() {
    drop();
    // drop() leaves lost_ alone, so a failed link still reads as lost after its queued teardown,
    // until close() or the next open().
    lost_ = false;
}

} // namespace transport
