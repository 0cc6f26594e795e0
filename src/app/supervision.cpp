#include "app/main_window.h"
#include "app/units_controller.h"

#include "app/warning_window.h"
#include "history/edit_labels.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// Connect and Disconnect as the user sees them, and the transfer bar. The link itself, its
// watchdog and its pump are the device session's.

namespace {

constexpr int kProgressStep = 2;
const QPoint kTransferBoxPlace{189, 205};

} // namespace

void TForm1::ConnectLinkHandlers() {
    connect(btn_connect, &QPushButton::clicked, this, &TForm1::btn_connectClick);
}

void TForm1::OnLinkClosing() {
    tmr_prgrsbr->stop();
    WheelOpen = false;
    ActiveField.ActiveFieldName.clear();
    const bool dragged = GraphDragging;
    GraphDragging = false;
    // A drag the end of the link cut short is a step of its own, as its release makes it.
    if (dragged)
        RecordEdit(history::PointLabel(Drag.channel, Drag.band));
}

void TForm1::OnLinkLost() {
    // The HID device's place is forgotten: no automatic reconnection until the next report.
    Link.HidDeviceSlot = kNoHidSlot;
    rzgrpbx_data_tx_bar->hide();
    ShowLinkState(false);
    Form4->showCentred();
}

void TForm1::ShowLinkState(bool connected) {
    UnitsView->linkChanged();
    btn_connect->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    SetButtonColour(btn_connect, QColor::fromRgb(connected ? kClGreen : kClRed));
    img_connectstate->setPixmap(
        QPixmap::fromImage(connected ? ConnectedPicture : DisconnectedPicture));
}

void TForm1::btn_connectClick() {
    // A search opens and closes the ports itself; the link waits until it is over. So does
    // a second press while a gateway's connection is still awaited.
    if (SearchRunning || Session->connecting())
        return;
    HidePopups();
    if (btn_connect->text() != QStringLiteral("Connect")) {
        // Everything that sends stops, the port closes after the delay; a click during it
        // that opened a new link leaves that one alone.
        const session::LinkGenerations::Generation closing = Session->beginClose();
        Delay(Timing_.pacing.linkCloseDelay);
        if (!Session->finishClose(closing))
            return;
        rzgrpbx_data_tx_bar->hide();
        ShowLinkState(false);
        return;
    }

    ResetEditHistory();
    btn_s_closeClick();
    Form4->hide();
    rzgrpbx_data_tx_bar->move(kTransferBoxPlace);
    rzprgrsbr_data_bar->setValue(0);
    const std::optional<session::Port> port = ChosenPort();
    if (port)
        ConnectedPortLocation = port->location;
    if (!Session->connectLink(port)) {
        rzgrpbx_data_tx_bar->hide();
        tmr_prgrsbr->stop();
        // The message the user knows, then why and, for a permission, what to do.
        const QString help = Session->openHelp();
        dialogs().message(this, help.isEmpty() ? QStringLiteral("No port or in use.")
                                               : QStringLiteral("No port or in use.\n") + help);
        return;
    }
    ShowTransferBar(true);
    ShowLinkState(true);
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
    if (!Session->link().LinkOpen)
        return;
    Link.ProgressPercent += kProgressStep;
    if (Link.ProgressPercent >= 100) {
        Link.ProgressPercent = 0;
        HideTransferBar();
    } else {
        rzprgrsbr_data_bar->setValue(Link.ProgressPercent);
    }
}
