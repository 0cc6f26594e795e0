#include "app/main_window.h"

#include "app/hid_side.h"
#include "link/frame_trace.h"
#include "link/open_help.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cerrno>

// The USB HID link: the device list and its changes, claiming the recognised device,
// reports out and in, the diagnostic history and the reconnection attempts.

namespace {

constexpr int kHistoryLines = 1000; // the history keeps the latest lines only
constexpr int kHidRetries = 3;

QString Hex2(unsigned v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}

// "W 00  " and then every further byte of the report, as the history shows a write.
QString WrittenLine(std::span<const std::uint8_t> report) {
    QString line =
        QStringLiteral("W ") + Hex2(report.empty() ? 0 : report[0]) + QStringLiteral("  ");
    for (std::size_t k = 1; k < report.size(); ++k)
        line += Hex2(report[k]) + QLatin1Char(' ');
    return line;
}

QString ErrorLine(const char* what, const QString& text, int code) {
    return QStringLiteral("%1: %2 (%3)")
        .arg(QLatin1String(what), text, QString::number(static_cast<unsigned>(code), 16));
}

} // namespace

QString TForm1::DeviceName(const transport::HidDeviceInfo& device) {
    return QString::fromStdString(transport::DeviceName(device));
}

void TForm1::AddToHistory(const QString& text) {
    HistoryListBox->addItem(text);
    while (HistoryListBox->count() > kHistoryLines)
        delete HistoryListBox->takeItem(0);
    HistoryListBox->setCurrentRow(HistoryListBox->count() - 1);
}

void TForm1::hidctlPoll() {
    HidSide& h = *Hid;
    // Removal handlers wait while the link closes; the next tick must not start a batch of
    // its own meanwhile.
    if (h.polling)
        return;
    h.polling = true;
    std::vector<transport::HidDeviceInfo> now;
    if (h.backend)
        now = h.backend->enumerate();
    std::vector<transport::HidDeviceInfo> before = h.present;
    // A claimed device whose reads failed was pulled out, even when it is back by now under
    // the same name: it counts as removed, and as new when it is listed again.
    if (h.claimed && h.claimed->readerEnded()) {
        std::erase_if(before, [&](const transport::HidDeviceInfo& d) {
            return transport::SameDevice(d, h.claimedInfo);
        });
    }
    transport::HidChanges changes = transport::DiffDevices(before, now);
    if (h.claimed && h.claimed->readerEnded() &&
        std::none_of(changes.removed.begin(), changes.removed.end(),
                     [&](const auto& d) { return transport::SameDevice(d, h.claimedInfo); }))
        changes.removed.insert(changes.removed.begin(), h.claimedInfo);
    h.present = std::move(now);
    if (h.toldFailure &&
        std::none_of(h.present.begin(), h.present.end(), [&](const transport::HidDeviceInfo& d) {
            return transport::SameDevice(d, *h.toldFailure);
        }))
        h.toldFailure.reset();

    const bool first = !h.started;
    h.started = true;
    h.changeReported = false;
    for (const transport::HidDeviceInfo& d : changes.removed)
        hidctlRemoval(d);
    for (const transport::HidDeviceInfo& d : changes.arrived)
        hidctlArrival(d);
    // One report per batch: an arrival that connected already had it.
    if ((first || changes.any()) && !h.changeReported)
        hidctlDeviceChange();
    // A device of the kind that is not in use (another serial number, or one that cannot
    // be opened) leaves the serial lists usable.
    if (changes.any() && Link.HidDevice == nullptr) {
        cbb_comport->setEnabled(true);
        cbb_deviceid->setEnabled(true);
    }
    h.polling = false;
}

bool TForm1::hidctlEnumerate(const transport::HidDeviceInfo& device, int index) {
    (void)index;
    DevListBox->addItem(DeviceName(device));
    Hid->listed.push_back(device);
    return true;
}

void TForm1::hidctlDeviceChange() {
    HidSide& h = *Hid;
    h.changeReported = true;
    Link.HidDevice = nullptr;
    DevListBox->clear();
    h.listed.clear();
    if (h.backend) {
        int index = 0;
        for (const transport::HidDeviceInfo& d : h.backend->enumerate())
            if (!hidctlEnumerate(d, index++))
                break;
    }

    Link.HidDeviceSlot = kNoHidSlot;
    for (int i = 0; i < DevListBox->count(); ++i) {
        if (DevListBox->item(i)->text() == QLatin1String(transport::kRecognisedDeviceName)) {
            Link.HidDeviceSlot = i;
            break;
        }
    }
    transport::HidLink* device = nullptr;
    if (Link.HidDeviceSlot != kNoHidSlot)
        device = ClaimHidDevice(h.listed[static_cast<std::size_t>(Link.HidDeviceSlot)]);
    else
        ReleaseHidDevice();
    if (device == nullptr) {
        // Nothing usable: the serial link it is.
        Link.HidDeviceSlot = kNoHidSlot;
        Link.UsbMode = false;
        return;
    }
    Link.UsbMode = true;
    Link.HidDevice = device;
    Link.HidRetryCount = 0;
    if (!Link.LinkOpen)
        btn_connectClick();
}

transport::HidLink* TForm1::ClaimHidDevice(const transport::HidDeviceInfo& device) {
    HidSide& h = *Hid;
    // Still the same device, still answering: it stays open, so that nothing in flight is
    // lost when some other device comes or goes.
    if (h.claimed && transport::SameDevice(h.claimedInfo, device) && !h.claimed->readerEnded())
        return h.claimed.get();
    ReleaseHidDevice();
    transport::HidError error;
    std::unique_ptr<transport::HidConnection> connection = h.backend->open(device, error);
    if (!connection) {
        const QString line = ErrorLine("OPEN ERROR",
                                       DeviceName(device) + QStringLiteral(": ") +
                                           QString::fromStdString(error.text),
                                       error.code);
        AddToHistory(line);
        Trace->note(line);
        qWarning("%s", qPrintable(line));
        if (!h.toldFailure || !transport::SameDevice(*h.toldFailure, device)) {
            h.toldFailure = device;
            const bool permission = error.code == EACCES || error.code == EPERM ||
                                    transport::LacksPermission(device.path);
            dialogs().message(this, QString::fromStdString(transport::HidOpenHelpText(
                                        transport::DeviceName(device), error.text, permission)));
        }
        return nullptr;
    }
    h.claimed = std::make_unique<transport::HidLink>(std::move(connection));
    h.claimedInfo = device;
    transport::HidLink* link = h.claimed.get();
    connect(link, &transport::HidLink::reportReceived, this, [this, link](const QByteArray& r) {
        // Reports reach the window only while the device's data handler is attached.
        if (Link.HidDevice == link)
            ShowRead({reinterpret_cast<const std::uint8_t*>(r.constData()),
                      static_cast<std::size_t>(r.size())});
    });
    connect(link, &transport::HidLink::readError, this,
            [this](const QString& text, int code) { hidctlDeviceDataError(text, code); });
    return link;
}

void TForm1::ReleaseHidDevice() {
    HidSide& h = *Hid;
    if (!h.claimed)
        return;
    if (Link.HidDevice == h.claimed.get())
        Link.HidDevice = nullptr;
    h.claimed->close();
    h.claimed.reset();
    h.claimedInfo = {};
}

void TForm1::hidctlArrival(const transport::HidDeviceInfo& device) {
    AddToHistory(QStringLiteral("Arrival of ") + DeviceName(device));
    if (!transport::IsTheDeviceKind(device))
        return;
    lbl_usbhid->setText(QStringLiteral("已接上设备."));
    if (!Link.LinkOpen) {
        Link.HidRetryCount = 0;
        Link.HandshakeDone = false;
        hidctlDeviceChange();
    }
    cbb_comport->setEnabled(false);
    cbb_deviceid->setEnabled(false);
}

void TForm1::hidctlRemoval(const transport::HidDeviceInfo& device) {
    AddToHistory(QStringLiteral("Removal of ") + DeviceName(device));
    if (!transport::IsTheDeviceKind(device))
        return;
    lbl_usbhid->setText(QStringLiteral("已移除设备."));
    const bool inUse = Hid->claimed && transport::SameDevice(Hid->claimedInfo, device);
    // Only the session that runs over this device is lost; a serial session, or one over
    // another device, goes on.
    if (inUse && Link.LinkOpen && Link.DeviceLink == DeviceLinkKind::Usb) {
        Link.WatchdogCount = 100;
        tmr_disconnectTimer();
    }
    if (inUse || Link.HidDevice == nullptr) {
        cbb_comport->setEnabled(true);
        cbb_deviceid->setEnabled(true);
    }
}

void TForm1::hidctlDeviceDataError(const QString& text, int code) {
    AddToHistory(ErrorLine("READ ERROR", text, code));
}

void TForm1::ShowRead(std::span<const std::uint8_t> data) {
    // The flag is the state of record: Connect, the watchdog and every dispatch clear it.
    if (!Link.HidFrameInProgress)
        HidAssembly.reset();
    switch (HidAssembly.feed(data)) {
    case protocol::HidReplyAssembler::Result::Ignored:
        Link.HidFrameInProgress = false;
        return;
    case protocol::HidReplyAssembler::Result::InProgress:
        if (!Link.HidFrameInProgress) {
            Link.HidFrameInProgress = true;
            Link.HidReportCount = 0;
        } else {
            ++Link.HidReportCount;
        }
        return;
    case protocol::HidReplyAssembler::Result::Complete:
        ++Link.HidReportCount;
        // The reply is whole whatever its checks say next: the following report starts a
        // new one.
        Link.HidFrameInProgress = false;
        RxBytes = HidAssembly.frame();
        dealwithdata();
        return;
    }
}

bool TForm1::WriteHidReport(std::span<const std::uint8_t> report) {
    transport::HidError error;
    if (Link.HidDevice->writeReport(report, error)) {
        AddToHistory(WrittenLine(report));
        return true;
    }
    AddToHistory(ErrorLine("WRITE ERROR", QString::fromStdString(error.text), error.code));
    return false;
}

void TForm1::UsbHidSendDataClick() {
    if (Link.HidDevice == nullptr)
        return;
    WriteHidReport(Encoder.TxBuffer);
}

void TForm1::UsbHidSendBigData() {
    if (Link.HidDevice == nullptr)
        return;
    // Eleven reports and the last of them once more; the first failure ends the series.
    for (const protocol::HidOutputReport& report : protocol::BulkBodyReports(Encoder.TxBulkBuffer))
        if (!WriteHidReport(report))
            return;
}

void TForm1::tmr_hidreconnectTimer() {
    tmr_hidreconnect->stop();
    if (Link.HandshakeDone)
        return;
    ++Link.HidRetryCount;
    if (Link.HidDeviceSlot != kNoHidSlot && Link.UsbMode && Link.HidRetryCount <= kHidRetries) {
        Link.WatchdogCount = 0;
        tmr_hidreconnect->start();
        btn_connect->setText(QStringLiteral("Connect"));
        btn_connectClick();
    }
}
