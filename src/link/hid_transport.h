#pragma once

#include "link/hid_backend.h"
#include "link/hid_link.h"
#include "link/transport.h"
#include "protocol/hid_reports.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace transport {

// The USB HID transport around one device of the listing. Frames go out as output reports
// (a short frame in one, a group write's second piece in twelve); input reports are
// rebuilt into reply frames, and each whole frame is handed over. Every report written,
// and every failure, is told as a line of the diagnostic history.
class HidTransport : public Transport {
    Q_OBJECT
public:
    HidTransport(std::shared_ptr<HidBackend> backend, HidDeviceInfo info,
                 QObject* parent = nullptr);
    ~HidTransport() override;

    // Claims the device of the listing; the location is its path.
    bool open(const QString& location) override;
    // Releases the device: the reader stops first.
    void close() override;
    bool isOpen() const override { return link_ && link_->isOpen(); }
    void writeFrame(std::span<const std::uint8_t> frame) override;
    void resetReceive() override;
    QString errorString() const override { return QString::fromStdString(error_.text); }
    bool linkLost() const override { return link_ && link_->readerEnded(); }

    const HidDeviceInfo& info() const { return info_; }
    const HidError& openError() const { return error_; }
    // The reader stopped on its own, after a failed read: the device was pulled out.
    bool readerEnded() const { return linkLost(); }

    // One input report of the device, without report id.
    void ShowRead(std::span<const std::uint8_t> report);
    // One report: report id 0, a short frame, zeros (the head of a group write too).
    bool UsbHidSendDataClick(std::span<const std::uint8_t> frame);
    // A group write's second piece (payload, checksum, end byte): eleven reports and the
    // last of them once more; the first failure ends the series.
    bool UsbHidSendBigData(std::span<const std::uint8_t> bulk);

    // A reply's header has been taken and its payload reports are being collected.
    bool HidFrameInProgress = false;
    int HidReportCount = 0; // payload reports of the reply in progress

signals:
    // A line of the diagnostic history: a report written, a write or read failure.
    void history(const QString& line);
    // A read failed: the system's words and its error number.
    void readError(const QString& text, int code);

private:
    bool writeReport(std::span<const std::uint8_t> report);

    std::shared_ptr<HidBackend> backend_;
    HidDeviceInfo info_;
    std::unique_ptr<HidLink> link_;
    HidError error_;
    protocol::HidReplyAssembler assembly_;
};

// "WHAT: text (code)", the code in hexadecimal, as the history shows a failure.
QString HistoryErrorLine(const char* what, const QString& text, int code);

} // namespace transport
