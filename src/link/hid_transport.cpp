/*
 * Sends frames to one HID device and rebuilds its replies. Outgoing, writeFrame() splits a frame
 * into pieces, and their reports pass through writeReport(), which emits a history line for
 * success or failure. Incoming, the link's signal brings a report to ShowRead(), which feeds the
 * assembler and emits bytesArrived once a frame is whole. Receive state lives in both
 * HidFrameInProgress and assembly_, so resetReceive() clears the two together. Nothing is sent
 * until open() has succeeded.
 */
#include "link/hid_transport.h"

#include "protocol/request.h"

namespace transport {

namespace {

QString Hex2(unsigned v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}

// "W 00  " and then every further byte of the report, as the history shows a write.
QString WrittenLine(std::span<const std::uint8_t> report) {
    // The bytes 00 a5 01 become "W 00  a5 01 ", trailing space included.
    QString line =
        QStringLiteral("W ") + Hex2(report.empty() ? 0 : report[0]) + QStringLiteral("  ");
    for (std::size_t k = 1; k < report.size(); ++k)
        line += Hex2(report[k]) + QLatin1Char(' ');
    return line;
}

} // namespace

QString HistoryErrorLine(const char* what, const QString& text, int code) {
    // The cast to unsigned makes a code of -1 show as ffffffff; 13 shows as d.
    return QStringLiteral("%1: %2 (%3)")
        .arg(QLatin1String(what), text, QString::number(static_cast<unsigned>(code), 16));
}

HidTransport::HidTransport(std::shared_ptr<HidBackend> backend, HidDeviceInfo info, QObject* parent)
    : Transport(parent), backend_(std::move(backend)), info_(std::move(info)) {}

HidTransport::~HidTransport() {
    close();
}

bool HidTransport::open(const QString&) {
    // Releases an earlier connection first, as it may still hold the same device; error_ is then
    // cleared so that it tells of this attempt only.
    close();
    error_ = {};
    if (!backend_) {
        error_ = {"no HID access", 0};
        return false;
    }
    std::unique_ptr<HidConnection> connection = backend_->open(info_, error_);
    if (!connection)
        return false;
    link_ = std::make_unique<HidLink>(std::move(connection));
    connect(link_.get(), &HidLink::reportReceived, this, [this](const QByteArray& r) {
        ShowRead({reinterpret_cast<const std::uint8_t*>(r.constData()),
                  static_cast<std::size_t>(r.size())});
    });
    connect(link_.get(), &HidLink::readError, this, [this](const QString& text, int code) {
        // The reason goes out before lost(), so a listener has it when it reacts to the loss.
        emit readError(text, code);
        emit lost();
    });
    return true;
}

void HidTransport::close() {
    if (!link_)
        return;
    link_->close();
    link_.reset();
    // Drops a half-built reply, so that the next connection's first report is not taken as its
    // continuation.
    resetReceive();
}

void HidTransport::resetReceive() {
    HidFrameInProgress = false;
    assembly_.reset();
}

void HidTransport::ShowRead(std::span<const std::uint8_t> data) {
    // The flag is the state of record: a new connection, the watchdog and every whole reply
    // clear it.
    if (!HidFrameInProgress)
        assembly_.reset();
    switch (assembly_.feed(data)) {
    case protocol::HidReplyAssembler::Result::Ignored:
        HidFrameInProgress = false;
        return;
    case protocol::HidReplyAssembler::Result::InProgress:
        if (!HidFrameInProgress) {
            HidFrameInProgress = true;
            // The report that starts a reply is not counted: a start and three more reports give
            // 0, 1, 2, 3, the last one in the Complete case.
            HidReportCount = 0;
        } else {
            ++HidReportCount;
        }
        return;
    case protocol::HidReplyAssembler::Result::Complete: {
        ++HidReportCount;
        // The reply is whole whatever its checks say next: the following report starts a
        // new one.
        HidFrameInProgress = false;
        const std::vector<std::uint8_t>& f = assembly_.frame();
        emit bytesArrived(
            QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size())));
        return;
    }
    }
}

bool HidTransport::writeReport(std::span<const std::uint8_t> report) {
    HidError error;
    if (link_ && link_->writeReport(report, error)) {
        emit history(WrittenLine(report));
        return true;
    }
    if (!link_)
        error = {"the device is not open", 0};
    emit history(HistoryErrorLine("WRITE ERROR", QString::fromStdString(error.text), error.code));
    return false;
}

bool HidTransport::UsbHidSendDataClick(std::span<const std::uint8_t> frame) {
    if (!link_)
        return false;
    return writeReport(protocol::ShortFrameReport(frame));
}

bool HidTransport::UsbHidSendBigData(std::span<const std::uint8_t> bulk) {
    if (!link_)
        return false;
    for (const protocol::HidOutputReport& report : protocol::BulkBodyReports(bulk))
        if (!writeReport(report))
            return false;
    return true;
}

void HidTransport::writeFrame(std::span<const std::uint8_t> frame) {
    const auto pieces = protocol::FramePieces(frame);
    // A failed first piece ends the frame, so the body is not sent without its head.
    if (!UsbHidSendDataClick(pieces.front()))
        return;
    // The result can be dropped here, because writeReport() has already put a failure into the
    // history.
    if (pieces.size() > 1)
        UsbHidSendBigData(pieces[1]);
}

} // namespace transport
