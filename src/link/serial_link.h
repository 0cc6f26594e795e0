#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <span>

namespace transport {

// The serial transport: one port at 9600 8N1. Received bytes are collected for a short
// while after the first one arrives, so that a whole short reply is handed over at once;
// only one hand-over is outstanding at a time and the window thread never sleeps.
//
// A vanished device (unplugged adapter, closed pseudo-terminal) makes QSerialPort report
// errors without end; the first read, write or resource error therefore closes the port
// and keeps quiet, so that the owner's reply watchdog reports the lost link once.
//
// The transport knows nothing of the connection state around it: its owner decides when a
// frame may go out and records whether the link is open.
class SerialLink : public QObject {
    Q_OBJECT
public:
    // collectMs: how long received bytes are gathered after the first one of a burst.
    explicit SerialLink(int collectMs, QObject* parent = nullptr);
    ~SerialLink() override;

    // Opens and configures the port. On failure errorString() holds the system's reason.
    bool OpenSerialPort(const QString& location);
    // Starts handing received bytes over (dataReceived).
    void StartReceiveWait();
    void WriteSerialFrame(std::span<const std::uint8_t> frame);
    void CloseSerialPort();

    // The port handle went away while it was open.
    bool portLost() const { return lost_; }
    bool isOpen() const { return port_ && port_->isOpen(); }
    // Why the last open failed, in the system's words, and as Qt classes it (busy and not
    // permitted both come as PermissionError).
    const QString& errorString() const { return error_; }
    QSerialPort::SerialPortError openError() const { return openError_; }
    // What the user can do about it: the reason, and for a permission failure the fix.
    QString openHelp(const QString& location) const;

    // What the port reports when it fails; public so that a test can stand in for a port.
    void onError(QSerialPort::SerialPortError error);

signals:
    void dataReceived(const QByteArray& bytes);

private:
    void onReadyRead();
    void onCollected();
    void drop();

    std::unique_ptr<QSerialPort> port_;
    // Counts the ports opened, so that a close queued for one port never hits a later one.
    unsigned portSerial_ = 0;
    QTimer collect_;
    QString error_;
    QSerialPort::SerialPortError openError_ = QSerialPort::NoError;
    bool receiving_ = false;
    bool lost_ = false;
};

} // namespace transport
