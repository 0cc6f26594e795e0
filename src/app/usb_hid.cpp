#include "app/main_window.h"

#include "app/hid_side.h"
#include "link/frame_trace.h"
#include "link/hid_transport.h"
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
            return transport::SameDevice(d, h.claimed->info());
        });
    }
    transport::HidChanges changes = transport::DiffDevices(before, now);
    if (h.claimed && h.claimed->readerEnded() &&
        std::none_of(changes.removed.begin(), changes.removed.end(),
                     [&](const auto& d) { return transport::SameDevice(d, h.claimed->info()); }))
        changes.removed.insert(changes.removed.begin(), h.claimed->info());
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
        EnableIdList();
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
    // The data handler is detached: the session hears no device until one is attached.
    Link.HidDevice = nullptr;
    Session->setHidDevice(nullptr);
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
    transport::HidTransport* device = nullptr;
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
    Session->setHidDevice(device);
    if (!Session->Link.LinkOpen)
        btn_connectClick();
}

transport::HidTransport* TForm1::ClaimHidDevice(const transport::HidDeviceInfo& device) {
    HidSide& h = *Hid;
    // Still the same device, still answering: it stays open, so that nothing in flight is
    // lost when some other device comes or goes.
    if (h.claimed && transport::SameDevice(h.claimed->info(), device) && !h.claimed->readerEnded())
        return h.claimed.get();
    ReleaseHidDevice();
    auto claimed = std::make_unique<transport::HidTransport>(h.backend, device);
    if (!claimed->open(QString::fromStdString(device.path))) {
        const transport::HidError& error = claimed->openError();
        const QString line = transport::HistoryErrorLine("OPEN ERROR",
                                                         DeviceName(device) + QStringLiteral(": ") +
                                                             QString::fromStdString(error.text),
                                                         error.code);
        AddToHistory(line);
        Session->trace().note(line);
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
    h.claimed = std::move(claimed);
    transport::HidTransport* link = h.claimed.get();
    connect(link, &transport::HidTransport::history, this, &TForm1::AddToHistory);
    connect(link, &transport::HidTransport::readError, this,
            [this](const QString& text, int code) { hidctlDeviceDataError(text, code); });
    return link;
}

void TForm1::ReleaseHidDevice() {
    HidSide& h = *Hid;
    if (!h.claimed)
        return;
    if (Link.HidDevice == h.claimed.get())
        Link.HidDevice = nullptr;
    if (Session->hidDevice() == h.claimed.get())
        Session->setHidDevice(nullptr);
    h.claimed->close();
    h.claimed.reset();
}

void TForm1::hidctlArrival(const transport::HidDeviceInfo& device) {
    AddToHistory(QStringLiteral("Arrival of ") + DeviceName(device));
    if (!transport::IsTheDeviceKind(device))
        return;
    lbl_usbhid->setText(QStringLiteral("已接上设备."));
    if (!Session->Link.LinkOpen) {
        Session->hidDeviceArrived();
        hidctlDeviceChange();
    }
    cbb_comport->setEnabled(false);
    EnableIdList();
}

void TForm1::hidctlRemoval(const transport::HidDeviceInfo& device) {
    AddToHistory(QStringLiteral("Removal of ") + DeviceName(device));
    if (!transport::IsTheDeviceKind(device))
        return;
    lbl_usbhid->setText(QStringLiteral("已移除设备."));
    const bool inUse = Hid->claimed && transport::SameDevice(Hid->claimed->info(), device);
    // Only a connection that runs over this device is lost; a serial one, or one over
    // another device, goes on.
    if (inUse && Session->transport() == Hid->claimed.get())
        Session->lose();
    if (inUse || Link.HidDevice == nullptr) {
        cbb_comport->setEnabled(true);
        EnableIdList();
    }
}

void TForm1::hidctlDeviceDataError(const QString& text, int code) {
    AddToHistory(transport::HistoryErrorLine("READ ERROR", text, code));
}

void TForm1::ShowRead(std::span<const std::uint8_t> data) {
    if (Link.HidDevice != nullptr)
        Link.HidDevice->ShowRead(data);
}

// The session counts the attempts and says when one is due; the window connects anew.
void TForm1::tmr_hidreconnectTimer() {
    if (Link.HidDeviceSlot == kNoHidSlot || !Link.UsbMode)
        return;
    btn_connect->setText(QStringLiteral("Connect"));
    btn_connectClick();
}
