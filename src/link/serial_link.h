#pragma once

#include "link/link_state.h"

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
// and leaves LinkOpen set, so that the reply watchdog reports the lost link once.
class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    void setCollectMs(int ms) { collect_.setInterval(ms); }

    // Opens and configures the port; LinkOpen tells whether that worked.
    void OpenSerialPort(LinkState& link, const QString& location);
    // Starts handing received bytes over (dataReceived) while the link is open.
    void StartReceiveWait(const LinkState& link);
    void WriteSerialFrame(const LinkState& link, std::span<const std::uint8_t> frame);
    void CloseSerialPort(LinkState& link);

    // The port handle went away under an open link.
    bool portLost() const { return lost_; }
    bool isOpen() const { return port_ && port_->isOpen(); }

signals:
    void dataReceived(const QByteArray& bytes);

private:
    void onReadyRead();
    void onCollected();
    void onError(QSerialPort::SerialPortError error);
    void drop();

    std::unique_ptr<QSerialPort> port_;
    QTimer collect_;
    bool receiving_ = false;
    bool lost_ = false;
};

} // namespace transport
