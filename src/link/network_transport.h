#pragma once

#include "link/network_location.h"
#include "link/stream_transport.h"
#include "link/telnet_codec.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class QEventLoop;
class QTcpSocket;

namespace transport {

// A serial device server on the network: a raw TCP port, or telnet with the COM port option
// (RFC 2217), which sets the gateway's line to 9600 8N1. Opening waits for the connection,
// with the event loop running, at most the time given; a raw gateway that accepts and never
// answers then behaves as a silent unit. Over RFC 2217 opening also waits, within the same
// time, until binary transmission holds both ways and the gateway has confirmed the line's
// four settings: a frame sent before could reach the unit spoilt (a CR as CR NUL) or at the
// wrong speed. A gateway that refuses, confirms another line or stays silent is not opened,
// and errorString() says why. A connection closed or reset by the other side, or a protocol
// error once open, is a lost link, reported once, as a vanished serial port is; nothing
// reconnects by itself. The wrong form is named with the right one: a raw connection whose
// gateway greets with telnet negotiation (in the first 100 ms, or later as its first bytes)
// is refused, as is an RFC 2217 connection that hears no telnet command at all.
class NetworkTransport : public StreamTransport {
    Q_OBJECT
public:
    NetworkTransport(int quietMs, int connectMs, QObject* parent = nullptr);
    ~NetworkTransport() override;

    // `location` is "tcp://HOST:PORT" or "rfc2217://HOST:PORT".
    bool open(const QString& location) override;
    void close() override;
    bool isOpen() const override;
    void writeFrame(std::span<const std::uint8_t> frame) override;
    QString errorString() const override { return error_; }
    bool linkLost() const override { return lost_; }

    // The telnet side of an RFC 2217 connection; nothing for a raw one.
    const telnet::Codec* telnet() const { return codec_ ? &*codec_ : nullptr; }

private:
    bool agree(qint64 ms);
    bool greetedByTelnet(qint64 ms);
    void onReadyRead();
    void onGone();
    void lose(const QString& why);
    void write(std::span<const std::uint8_t> bytes);
    void drop();

    int connectMs_;
    std::unique_ptr<QTcpSocket> socket_;
    std::optional<telnet::Codec> codec_;
    // Counts the connections opened, so that a close queued for one never hits a later one.
    unsigned serial_ = 0;
    QString error_;
    bool lost_ = false;
    // "the gateway at HOST:PORT": whom a refusal is about.
    QString gateway_;
    // The same gateway in the other form, for a message that the mode looks wrong.
    QString otherForm_;
    // The first bytes of a raw connection were looked at for a telnet greeting.
    bool greetingChecked_ = false;
    // While open() waits for the telnet side to agree on the line.
    QEventLoop* agreeing_ = nullptr;
    // While open() waits for a telnet greeting on a raw connection.
    QEventLoop* greeting_ = nullptr;
};

} // namespace transport
