/*
 * Opens a serial port, gathers what arrives into timed chunks and writes frames. After
 * OpenSerialPort() nothing is handed over until StartReceiveWait() sets receiving_; then the first
 * bytes start a one-shot timer, and when it runs out all that has queued up leaves in one
 * dataReceived. Port errors and short writes meet in onError(), which marks the link lost and
 * queues the closing. It emits no signal, so the owner learns of the loss from portLost().
 */
#include "link/serial_link.h"

#include "link/open_help.h"

namespace transport {

SerialLink::SerialLink(int collectMs, QObject* parent) : QObject(parent) {
    collect_.setSingleShot(true);
    collect_.setInterval(collectMs);
    connect(&collect_, &QTimer::timeout, this, &SerialLink::onCollected);
}

SerialLink::~SerialLink() = default;

bool SerialLink::OpenSerialPort(const QString& location) {
    // The old port is let go first, since opening the same device again could otherwise fail on
    // the handle still held.
    drop();
    lost_ = false;
    error_.clear();
    openError_ = QSerialPort::NoError;
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(location);
    if (!port->open(QIODevice::ReadWrite)) {
        error_ = port->errorString();
        openError_ = port->error();
        return false;
    }
    const bool configured =
        port->setBaudRate(QSerialPort::Baud9600) && port->setDataBits(QSerialPort::Data8) &&
        port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop) &&
        port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        error_ = port->errorString();
        openError_ = port->error();
        port->close();
        return false;
    }
    // Discards what was buffered up to now, so that stale bytes are not taken for a reply.
    port->clear();
    port_ = std::move(port);
    ++portSerial_;
    // Connected only after setup, so a failure while opening is told by the return value and does
    // not reach onError().
    connect(port_.get(), &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(port_.get(), &QSerialPort::errorOccurred, this, &SerialLink::onError);
    return true;
}

QString SerialLink::openHelp(const QString& location) const {
    return QString::fromStdString(SerialOpenHelp(location.toStdString(), error_.toStdString()));
}

void SerialLink::StartReceiveWait() {
    if (!port_)
        return;
    receiving_ = true;
    // The readyRead for these bytes was ignored while receiving_ was false, so the collection is
    // started for them here.
    if (port_->bytesAvailable() > 0)
        onReadyRead();
}

void SerialLink::onReadyRead() {
    // The first byte of a burst arms the collection; later ones just queue up behind it.
    if (receiving_ && !lost_ && !collect_.isActive())
        collect_.start();
}

void SerialLink::onCollected() {
    if (!port_ || !port_->isOpen() || lost_)
        return;
    // The timer is not restarted by later bytes: with collectMs at 50, bytes at 0 and 40 ms leave
    // together at 50, and one at 60 begins a new burst.
    const QByteArray bytes = port_->readAll();
    // Reading can itself raise an error that sets lost_, so the flag is looked at again.
    if (lost_ || bytes.isEmpty())
        return;
    emit dataReceived(bytes);
}

void SerialLink::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        if (!lost_ && port_) {
            lost_ = true;
            collect_.stop();
            // Closed from the event loop, not from inside the port's own notification. By
            // then the owner may have opened another port, which must stay open.
            const unsigned failed = portSerial_;
            QMetaObject::invokeMethod(
                this,
                [this, failed] {
                    if (failed == portSerial_)
                        drop();
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}

void SerialLink::WriteSerialFrame(std::span<const std::uint8_t> frame) {
    if (frame.empty() || !port_ || !port_->isOpen() || lost_)
        return;
    const auto written = port_->write(reinterpret_cast<const char*>(frame.data()),
                                      static_cast<qint64>(frame.size()));
    if (written != static_cast<qint64>(frame.size())) {
        onError(QSerialPort::WriteError);
        return;
    }
    port_->flush();
}

void SerialLink::drop() {
    collect_.stop();
    receiving_ = false;
    if (port_) {
        // Errors raised while closing must not come back into onError().
        port_->disconnect(this);
        if (port_->isOpen())
            port_->close();
        port_.reset();
    }
}

void SerialLink::CloseSerialPort() {
    drop();
    // The drop() queued after a failure keeps lost_ set; it is cleared here or by the next open.
    lost_ = false;
}

} // namespace transport
