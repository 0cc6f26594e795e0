#pragma once

#include "link/hid_backend.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

namespace transport {

// The USB HID transport around one opened device. A reader thread of its own waits for
// input reports (at most 100 ms a read, so that a stop is noticed soon) and hands each one
// to the thread the link lives on; the owner never sees the reader thread.
//
// When a read fails (the device was unplugged) the reader reports it once and ends; the
// link stays open until its owner closes it. After close() nothing more is reported, also
// not what the reader had already handed over.
class HidLink : public QObject {
    Q_OBJECT
public:
    explicit HidLink(std::unique_ptr<HidConnection> connection, QObject* parent = nullptr);
    ~HidLink() override;

    // Writes one output report, report id first. On failure `error` says why.
    bool writeReport(std::span<const std::uint8_t> report, HidError& error);
    // Stops the reader, then releases the device. Safe to call twice.
    void close();

    bool isOpen() const { return connection_ != nullptr; }
    // The reader has stopped on its own, after a failed read.
    bool readerEnded() const { return readerEnded_; }

signals:
    // One input report, without report id.
    void reportReceived(const QByteArray& report);
    // The read failed (the device is gone): the system's words and its error number.
    void readError(const QString& text, int code);

private:
    void readLoop();

    std::unique_ptr<HidConnection> connection_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> readerEnded_{false};
};

} // namespace transport
