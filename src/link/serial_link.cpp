#include "link/serial_link.h"

namespace transport {

SerialLink::SerialLink(QObject* parent) : QObject(parent) {
    collect_.setSingleShot(true);
    collect_.setInterval(50);
    connect(&collect_, &QTimer::timeout, this, &SerialLink::onCollected);
}

SerialLink::~SerialLink() = default;

void SerialLink::OpenSerialPort(LinkState& link, const QString& location) {
    drop();
    lost_ = false;
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(location);
    if (!port->open(QIODevice::ReadWrite))
        return;
    const bool configured =
        port->setBaudRate(QSerialPort::Baud9600) && port->setDataBits(QSerialPort::Data8) &&
        port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop) &&
        port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        port->close();
        return;
    }
    port->clear();
    port_ = std::move(port);
    connect(port_.get(), &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(port_.get(), &QSerialPort::errorOccurred, this, &SerialLink::onError);
    link.LinkOpen = true;
}

void SerialLink::StartReceiveWait(const LinkState& link) {
    if (!link.LinkOpen || !port_)
        return;
    receiving_ = true;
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
    const QByteArray bytes = port_->readAll();
    if (lost_ || bytes.isEmpty())
        return;
    emit dataReceived(bytes);
}

void SerialLink::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        if (!lost_) {
            lost_ = true;
            collect_.stop();
            // Close from the event loop, not from inside the port's own notification.
            QMetaObject::invokeMethod(
                this, [this] { drop(); }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}

void SerialLink::WriteSerialFrame(const LinkState& link, std::span<const std::uint8_t> frame) {
    if (!link.LinkOpen || frame.empty() || !port_ || !port_->isOpen() || lost_)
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
        port_->disconnect(this);
        if (port_->isOpen())
            port_->close();
        port_.reset();
    }
}

void SerialLink::CloseSerialPort(LinkState& link) {
    if (!link.LinkOpen)
        return;
    drop();
    lost_ = false;
    link.LinkOpen = false;
}

} // namespace transport
