#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <span>

namespace transport {

// One way to the device: a location is opened, frames go out, received bytes come back as
// they arrive. The transport knows no protocol beyond how a frame goes out on it and when
// received bytes are worth handing over; the reply assembly is its owner's.
class Transport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Transport() override;

    // Opens the location: a serial port's name or path, a HID device's path. On failure
    // errorString() holds the system's reason.
    virtual bool open(const QString& location) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes one frame; a group write goes out in its two pieces.
    virtual void writeFrame(std::span<const std::uint8_t> frame) = 0;
    // Forgets a reply in progress: a new connection, a lost one.
    virtual void resetReceive() {}
    virtual QString errorString() const = 0;
    // What the user can do about a failed open: the reason, and where it is a matter of
    // permission, the fix.
    virtual QString openHelp(const QString& location) const;
    // A failed open in one line, for a terminal: "cannot open LOCATION: why", and what to do.
    virtual QString openFailureLine(const QString& location) const;
    // The link went away under its owner (a port vanished, a device unplugged); nothing
    // more is read or written until it is opened anew.
    virtual bool linkLost() const = 0;

signals:
    // Received bytes: a reply whole, or part of one.
    void bytesArrived(const QByteArray& bytes);
    // Emitted once when the link goes away.
    void lost();
};

} // namespace transport
