#include "link/serial_transport.h"

#include "link/open_help.h"
#include "protocol/request.h"

#include <QFileInfo>

namespace transport {

SerialTransport::SerialTransport(int quietMs, QObject* parent) : StreamTransport(quietMs, parent) {}

SerialTransport::~SerialTransport() = default;

bool SerialTransport::open(const QString& location) {
    if (!OpenSerialPort(location))
        return false;
    StartReceiveWait();
    return true;
}

namespace {

// Where a location is: a path is itself, "./" and "../" relative to the current directory; a
// name ("ttyUSB0", "pts/3") is under /dev/, unless there is no such device and the name is a
// file in the current directory (a link to a pseudo-terminal, say).
QString SystemPath(const QString& location) {
    if (location.startsWith(QLatin1Char('/')))
        return location;
    const QFileInfo here(location);
    if (location.startsWith(QStringLiteral("./")) || location.startsWith(QStringLiteral("../")))
        return here.absoluteFilePath();
    const QString device = QStringLiteral("/dev/") + location;
    if (!QFileInfo::exists(device) && here.exists())
        return here.absoluteFilePath();
    return device;
}

} // namespace

bool SerialTransport::OpenSerialPort(const QString& location) {
    drop();
    lost_ = false;
    error_.clear();
    openError_ = QSerialPort::NoError;
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(SystemPath(location));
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
    port->clear();
    port_ = std::move(port);
    ++portSerial_;
    connect(port_.get(), &QSerialPort::readyRead, this, &SerialTransport::OnSerialData);
    connect(port_.get(), &QSerialPort::errorOccurred, this, &SerialTransport::onError);
    return true;
}

QString SerialTransport::openHelp(const QString& location) const {
    return QString::fromStdString(SerialOpenHelp(location.toStdString(), error_.toStdString()));
}

QString SerialTransport::openFailureLine(const QString& location) const {
    const QString path = SystemPath(location);
    const QString head = QStringLiteral("cannot open %1: ").arg(location);
    if (IsNoTerminal(path.toStdString()))
        return head + QStringLiteral("it is not a serial port (tq710ctl ports lists them)");
    switch (openError_) {
    case QSerialPort::DeviceNotFoundError:
        return head + QStringLiteral("no such port (tq710ctl ports lists them)");
    case QSerialPort::PermissionError:
        // Qt says the same for a port we may not open and for one held by another program.
        if (LacksPermission(path.toStdString())) {
            // The reason and the group to join, as the window says them, on one line.
            const std::string help = SerialOpenHelp(path.toStdString(), error_.toStdString());
            return head +
                   QString::fromStdString(help).replace(QLatin1Char('\n'), QStringLiteral(". "));
        }
        return head + QStringLiteral("the port is in use by another program (%1); "
                                     "close that program and try again.")
                          .arg(error_);
    default:
        return head + error_;
    }
}

void SerialTransport::StartReceiveWait() {
    if (!port_)
        return;
    receiving_ = true;
    // Bytes that came in before receiving_ was set were passed over by OnSerialData() and might
    // get no further signal.
    if (port_->bytesAvailable() > 0)
        OnSerialData();
}

void SerialTransport::OnSerialData() {
    if (!receiving_ || lost_ || !port_)
        return;
    received(port_->readAll());
}

void SerialTransport::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        // The first error of a port sets lost_ and turns the following ones away, so lost() goes
        // out once for it.
        if (!lost_ && port_) {
            lost_ = true;
            resetReceive();
            // Closed from the event loop, not from inside the port's own notification. By
            // then the owner may have opened another port, which must stay open.
            const unsigned failed = portSerial_;
            // If port 5 fails and the owner opens port 6 before this call runs, 5 no longer equals
            // portSerial_ and port 6 stays open.
            QMetaObject::invokeMethod(
                this,
                [this, failed] {
                    if (failed == portSerial_)
                        drop();
                },
                Qt::QueuedConnection);
            // A slot may open another port right here, because the closing is already queued under
            // the old number.
            emit lost();
        }
        break;
    default:
        break;
    }
}

void SerialTransport::writeFrame(std::span<const std::uint8_t> frame) {
    // When a piece fails, lost_ makes WriteSerialFrame() return at once for the remaining ones, so
    // the tail of a broken frame is not sent.
    for (std::span<const std::uint8_t> piece : protocol::FramePieces(frame))
        WriteSerialFrame(piece);
}

void SerialTransport::WriteSerialFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || !port_ || !port_->isOpen() || lost_)
        return;
    const auto written = port_->write(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        onError(QSerialPort::WriteError);
        return;
    }
    // Hands the bytes to the driver now instead of when the event loop next runs.
    port_->flush();
}

void SerialTransport::drop() {
    resetReceive();
    receiving_ = false;
    if (port_) {
        // Cut before closing, so that an error raised by the close is not taken for a lost link.
        port_->disconnect(this);
        if (port_->isOpen())
            port_->close();
        port_.reset();
    }
}

void SerialTransport::CloseSerialPort() {
    drop();
    // Only a deliberate close or a new open clears the flag; the queued drop() after a failure
    // leaves it for the owner to read.
    lost_ = false;
}

} // namespace transport
