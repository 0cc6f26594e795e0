#include "app/main_window.h"

#include "app/warning_window.h"
#include "link/serial_link.h"
#include "protocol/frame.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// Connect and Disconnect, the reply watchdog, the write pump and the transfer bar.

namespace {

constexpr int kWatchdogTicks = 12; // the 13th tick without a complete reply ends the link
constexpr int kProgressStep = 2;
const QPoint kTransferBoxPlace{189, 205};

} // namespace

void TForm1::ConnectLinkHandlers() {
    connect(btn_connect, &QPushButton::clicked, this, &TForm1::btn_connectClick);
    connect(Serial.get(), &transport::SerialLink::dataReceived, this, &TForm1::OnSerialData);
}

// What Disconnect and the watchdog share: supervision, the pump, the transfers and graph
// editing stop, the port is closed and the transfer bar goes. Everything that sends stops
// before the close delay, since timers and clicks run during it.
bool TForm1::ShutLink() {
    const LinkSession::Generation closing = Session.renew();
    tmr_disconnect->stop();
    tmr_pulseframe->stop();
    tmr_prgrsbr->stop();
    EndPresetTransfers();
    SystemDataArrived = false;
    WheelOpen = false;
    ActiveField.ActiveFieldName.clear();
    GraphDragging = false;
    Link.PortNumber = -1;
    Delay(timing().linkCloseDelay);
    // A click during the delay may already have closed the link, or opened a new one.
    if (!Session.stillCurrent(closing))
        return false;
    CloseSerialPort();
    Link.LinkOpen = false;
    rzgrpbx_data_tx_bar->hide();
    return true;
}

void TForm1::ShowLinkState(bool connected) {
    btn_connect->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    SetButtonColour(btn_connect, QColor::fromRgb(connected ? kClGreen : kClRed));
    img_connectstate->setPixmap(
        QPixmap::fromImage(connected ? ConnectedPicture : DisconnectedPicture));
}

void TForm1::btn_connectClick() {
    // A search opens and closes the ports itself; the link waits until it is over.
    if (SearchRunning)
        return;
    HidePopups();
    Link.UseSelectedIdOnce = false;
    if (btn_connect->text() != QStringLiteral("Connect")) {
        if (!ShutLink())
            return;
        PendingBlocks.clearAll();
        ShowLinkState(false);
        return;
    }

    Session.renew();
    EndPresetTransfers();
    ResetEditHistory();
    btn_s_closeClick();
    Link.WatchdogCount = 0;
    Form4->hide();
    rzgrpbx_data_tx_bar->move(kTransferBoxPlace);
    rzprgrsbr_data_bar->setValue(0);
    if (Link.HidDevice == nullptr) {
        const int item = cbb_comport->currentIndex();
        if (item >= 0) {
            if (static_cast<std::size_t>(item) < Link.PortNumbers.size())
                Link.PortNumber = Link.PortNumbers[static_cast<std::size_t>(item)];
            PortLocation = cbb_comport->itemData(item).toString();
        }
    }
    // Also while broadcasting: the handshake and the read chain come from the selected
    // device, and its group reply turns the writes to every device.
    Link.DeviceId = cbb_deviceid->currentIndex();
    ConnectedPortItem = cbb_comport->currentIndex();
    SystemDataArrived = false;
    if (Link.LinkOpen)
        CloseSerialPort();
    PendingBlocks.clearAll();

    // The transport of this session, until it ends.
    Link.DeviceLink = Link.HidDevice != nullptr ? DeviceLinkKind::Usb : DeviceLinkKind::Serial;
    if (Link.DeviceLink == DeviceLinkKind::Usb) {
        Link.LinkOpen = true;
        Link.PortNumber = kUsbPortNumber;
    } else {
        OpenSerialPort();
        if (!Link.LinkOpen) {
            Link.PortNumber = 0;
            rzgrpbx_data_tx_bar->hide();
            tmr_prgrsbr->stop();
            // The message the user knows, then why and, for a permission, what to do.
            const QString help = Serial->openHelp(PortLocation);
            dialogs().message(this, help.isEmpty() ? QStringLiteral("No port or in use.")
                                                   : QStringLiteral("No port or in use.\n") + help);
            return;
        }
    }

    ShowTransferBar(true);
    if (Link.DeviceLink == DeviceLinkKind::Serial)
        StartReceiveWait();
    RxBytes.clear();
    Encoder.TxFrameText.clear();
    tmr_disconnect->start();
    Link.HidFrameInProgress = false;
    tmr_hidreconnect->start();
    Link.HandshakeDone = false;
    Send_Readcmd_tomcu(0, protocol::CmdVersion, 0);
    ShowLinkState(true);
}

void TForm1::tmr_disconnectTimer() {
    if (++Link.WatchdogCount <= kWatchdogTicks)
        return;
    Link.HidFrameInProgress = false;
    // The HID device's place is forgotten: no automatic reconnection until the next report.
    Link.HidDeviceSlot = kNoHidSlot;
    if (!ShutLink())
        return;
    PendingBlocks.clearAll();
    ShowLinkState(false);
    Form4->showCentred();
}

void TForm1::tmr_pulseframeTimer() {
    if (!Link.LinkOpen)
        return;
    if (const auto n = PendingBlocks.lowest()) {
        // Cleared before the send: a name write waits inside it, and a second save made
        // meanwhile must stay queued.
        PendingBlocks.clear(*n);
        // The device answers no write, so a long run of queued blocks would starve the
        // watchdog of replies; the meters take over as soon as the queue is empty.
        Link.WatchdogCount = 0;
        Send_Data_toMCU(*n);
        return;
    }
    // Nothing to write: the meters keep the watchdog fed while the user is idle.
    Send_Readcmd_tomcu(0, protocol::CmdMeter, 0);
}

void TForm1::ShowTransferBar(bool timed) {
    rzgrpbx_data_tx_bar->show();
    rzgrpbx_data_tx_bar->raise();
    rzprgrsbr_data_bar->setValue(0);
    if (timed) {
        Link.ProgressPercent = 0;
        tmr_prgrsbr->start();
    }
}

void TForm1::HideTransferBar() {
    tmr_prgrsbr->stop();
    rzgrpbx_data_tx_bar->hide();
    rzprgrsbr_data_bar->setValue(0);
}

void TForm1::tmr_prgrsbrTimer() {
    if (!Link.LinkOpen)
        return;
    Link.ProgressPercent += kProgressStep;
    if (Link.ProgressPercent >= 100) {
        Link.ProgressPercent = 0;
        HideTransferBar();
    } else {
        rzprgrsbr_data_bar->setValue(Link.ProgressPercent);
    }
}
