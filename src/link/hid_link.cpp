/*
 * Owns an opened device and the thread that reads it. The constructor starts readLoop(), which
 * runs until close() sets stop_ or a read fails, and posts its results as queued calls so that the
 * signals are emitted on the link's thread. Writes go straight to the connection on the caller's
 * thread.
 */
#include "link/hid_link.h"

#include "protocol/hid_reports.h"

#include <QMetaObject>

#include <array>

namespace transport {

namespace {

constexpr int kReadWaitMs = 100;

} // namespace

HidLink::HidLink(std::unique_ptr<HidConnection> connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    // Started in the body because stop_ and readerEnded_ are declared after reader_ and would not
    // be initialised yet in the initialiser list.
    if (connection_)
        reader_ = std::thread([this] { readLoop(); });
}

HidLink::~HidLink() {
    close();
}

bool HidLink::writeReport(std::span<const std::uint8_t> report, HidError& error) {
    if (!connection_) {
        error = {"the device is not open", 0};
        return false;
    }
    return connection_->write(report, error);
}

void HidLink::close() {
    stop_ = true;
    // The reader uses connection_ without a lock, so it has to end before the reset; a read still
    // waiting holds this up until it returns.
    if (reader_.joinable())
        reader_.join();
    connection_.reset();
}

// Runs on the reader thread. What it hands over is delivered on the link's thread, and only
// while the link is still open there: a report read just before close() is dropped.
void HidLink::readLoop() {
    std::array<std::uint8_t, protocol::kHidReportData> buffer{};
    while (!stop_) {
        HidError error;
        const int n = connection_->read(buffer, kReadWaitMs, error);
        if (n < 0) {
            readerEnded_ = true;
            const QString text = error.text.empty()
                                     ? QStringLiteral("the device no longer answers reads")
                                     : QString::fromStdString(error.text);
            QMetaObject::invokeMethod(
                this,
                [this, text, code = error.code] {
                    if (isOpen())
                        emit readError(text, code);
                },
                Qt::QueuedConnection);
            return;
        }
        if (n == 0)
            continue;
        // Copies the bytes, since the next read may overwrite buffer before the queued call runs.
        QByteArray report(reinterpret_cast<const char*>(buffer.data()), n);
        QMetaObject::invokeMethod(
            this,
            [this, report] {
                if (isOpen())
                    emit reportReceived(report);
            },
            Qt::QueuedConnection);
    }
}

} // namespace transport
