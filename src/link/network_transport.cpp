/*
 * Carries frames over a TCP socket, either raw or through a telnet codec that exists only for an
 * RFC 2217 location. open() waits in a nested event loop and keeps the socket only once it is
 * connected. From then on bytes run from onReadyRead() through the codec, if there is one, to
 * received() of the base class, and frames run from writeFrame() to the socket. A failure of the
 * open link ends in onGone(), which queues the teardown and emits lost().
 */
#include "link/network_transport.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <variant>

namespace transport {

NetworkTransport::NetworkTransport(int quietMs, int connectMs, QObject* parent)
    : StreamTransport(quietMs, parent), connectMs_(connectMs) {}

NetworkTransport::~NetworkTransport() {
    drop();
}

bool NetworkTransport::open(const QString& location) {
    // The earlier connection ends first, even if the new location then turns out to be malformed.
    drop();
    lost_ = false;
    error_.clear();
    const auto parsed = ParseNetworkLocation(location.toStdString());
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        error_ = QString::fromStdString(*why);
        return false;
    }
    const NetworkLocation& where = std::get<NetworkLocation>(parsed);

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
    // A failure reported during connectToHost() has already called quit() on a loop that was not
    // running, so entering it now would wait for the timer. UnknownSocketError is what a fresh
    // socket holds and stands for no error yet.
    if (socket->state() != QAbstractSocket::ConnectedState &&
        socket->error() == QAbstractSocket::UnknownSocketError)
        loop.exec();
    if (socket->state() != QAbstractSocket::ConnectedState) {
        // Still no error means that the timer ended the wait; with connectMs_ at 2500 the text
        // says 2.5 s.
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
    // A broken connection can raise both signals; lost_ makes onGone() ignore the second.
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &NetworkTransport::onGone);
    if (where.kind == NetworkLocation::Kind::Rfc2217) {
        codec_.emplace();
        const auto opening = codec_->opening();
        socket_->write(reinterpret_cast<const char*>(opening.data()),
                       static_cast<qint64>(opening.size()));
    }
    // Bytes that arrived before readyRead was connected sent no signal here, so they are fetched
    // by hand.
    if (socket_->bytesAvailable() > 0)
        onReadyRead();
    return true;
}

void NetworkTransport::onReadyRead() {
    if (!socket_ || lost_)
        return;
    const QByteArray bytes = socket_->readAll();
    if (!codec_) {
        received(bytes);
        return;
    }
    const telnet::Codec::Decoded d =
        codec_->decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())));
    // Answers to the negotiation go out even when the chunk held no data for the base class.
    if (!d.reply.empty())
        socket_->write(reinterpret_cast<const char*>(d.reply.data()),
                       static_cast<qint64>(d.reply.size()));
    if (!d.data.empty())
        received(QByteArray(reinterpret_cast<const char*>(d.data.data()),
                            static_cast<qsizetype>(d.data.size())));
}

// Closed or reset by the other side, or the network gone: the link is lost, once. The socket
// goes from the event loop, not from inside its own notification.
void NetworkTransport::onGone() {
    if (lost_ || !socket_)
        return;
    lost_ = true;
    // Taken now, because the queued drop() destroys the socket and its text.
    error_ = socket_->errorString();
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
