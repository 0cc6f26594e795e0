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
    const transport::HidChanges changes = h.devices->poll();
    h.changeReported = false;
    for (const transport::HidDeviceInfo& d : changes.removed)
        hidctlRemoval(d);
    for (const transport::HidDeviceInfo& d : changes.arrived)
        hidctlArrival(d);
    // One report per batch: an arrival that connected already had it.
    if ((h.devices->firstLook() || changes.any()) && !h.changeReported)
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
    int index = 0;
    for (const transport::HidDeviceInfo& d : h.devices->list())
        if (!hidctlEnumerate(d, index++))
            break;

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
    if (!Session->link().LinkOpen)
        btn_connectClick();
}

// The device's claim is below the window; a failure goes to the history, the trace and, once
// a plugging, to the user.
transport::HidTransport* TForm1::ClaimHidDevice(const transport::HidDeviceInfo& device) {
    HidSide& h = *Hid;
    transport::HidTransport* link = h.devices->claim(device);
    if (link)
        return link;
    const transport::HidError& error = h.devices->claimError();
    const QString line = transport::HistoryErrorLine(
        "OPEN ERROR",
        DeviceName(device) + QStringLiteral(": ") + QString::fromStdString(error.text), error.code);
    AddToHistory(line);
    Session->trace().note(line);
    qWarning("%s", qPrintable(line));
    if (h.devices->firstFailureOf(device)) {
        const bool permission =
            error.code == EACCES || error.code == EPERM || transport::LacksPermission(device.path);
        dialogs().message(this, QString::fromStdString(transport::HidOpenHelpText(
                                    transport::DeviceName(device), error.text, permission)));
    }
    return nullptr;
}

void TForm1::ReleaseHidDevice() {
    HidSide& h = *Hid;
    transport::HidTransport* claimed = h.devices->claimed();
    if (!claimed)
        return;
    if (Link.HidDevice == claimed)
        Link.HidDevice = nullptr;
    if (Session->hidDevice() == claimed)
        Session->setHidDevice(nullptr);
    h.devices->release();
}

void TForm1::hidctlArrival(const transport::HidDeviceInfo& device) {
    AddToHistory(QStringLiteral("Arrival of ") + DeviceName(device));
    if (!transport::IsTheDeviceKind(device))
        return;
    lbl_usbhid->setText(QStringLiteral("已接上设备."));
    if (!Session->link().LinkOpen) {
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
    const bool inUse = Hid->devices->isClaimed(device);
    // Only a connection that runs over this device is lost; a serial one, or one over
    // another device, goes on.
    if (inUse && Session->transport() == Hid->devices->claimed())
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
