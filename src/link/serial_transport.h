#pragma once

#include "link/stream_transport.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace transport {

// The serial transport: one port at 9600 8N1.
//
// A vanished device (unplugged adapter, closed pseudo-terminal) makes QSerialPort report
// errors without end; the first read, write or resource error therefore closes the port
// and keeps quiet, so that the owner's reply watchdog reports the lost link once.
class SerialTransport : public StreamTransport {
    Q_OBJECT
public:
    // quietMs: how long an incomplete frame waits for more bytes before it is handed over.
    explicit SerialTransport(int quietMs, QObject* parent = nullptr);
    ~SerialTransport() override;

    bool open(const QString& location) override;
    void close() override { CloseSerialPort(); }
    bool isOpen() const override { return port_ && port_->isOpen(); }
    void writeFrame(std::span<const std::uint8_t> frame) override;
    QString errorString() const override { return error_; }
    QString openHelp(const QString& location) const override;
    QString openFailureLine(const QString& location) const override;
    bool linkLost() const override { return lost_; }

    // The port operations the rest is built on.
    bool OpenSerialPort(const QString& location);
    // Starts handing received bytes over (bytesArrived).
    void StartReceiveWait();
    void WriteSerialFrame(std::span<const std::uint8_t> bytes);
    void CloseSerialPort();

    bool portLost() const { return lost_; }
    // How Qt classes the last open failure (busy and not permitted both come as
    // PermissionError).
    QSerialPort::SerialPortError openError() const { return openError_; }

    // What the port reports when it fails; public so that a test can stand in for a port.
    void onError(QSerialPort::SerialPortError error);

    // Reads what the port has queued; hands it over when it begins with a whole frame (or
    // cannot be one), otherwise once the line has been quiet.
    void OnSerialData();

private:
    void drop();

    std::unique_ptr<QSerialPort> port_;
    // Counts the ports opened, so that a close queued for one port never hits a later one.
    unsigned portSerial_ = 0;
    QString error_;
    QSerialPort::SerialPortError openError_ = QSerialPort::NoError;
    bool receiving_ = false;
    bool lost_ = false;
};

} // namespace transport
