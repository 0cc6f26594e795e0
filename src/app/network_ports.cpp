#include "app/main_window.h"
#include "app/units_controller.h"

#include "link/port_store.h"
#include "session/device_session.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

// The window's side of serial device servers: the "Link" menu that adds and removes them, and
// the list they are remembered in. Opening one is the session's, as for a serial port.

void TForm1::CreateLinkMenu() {
    Link1 = menuBar()->addMenu(QStringLiteral("Link"));
    Link1->setObjectName(QStringLiteral("Link1"));
    AddNetworkPort1 = Link1->addAction(QStringLiteral("Add network port\u2026"));
    AddNetworkPort1->setObjectName(QStringLiteral("AddNetworkPort1"));
    RemoveNetworkPort1 = Link1->addAction(QStringLiteral("Remove network port"));
    RemoveNetworkPort1->setObjectName(QStringLiteral("RemoveNetworkPort1"));
    connect(AddNetworkPort1, &QAction::triggered, this, &TForm1::AddNetworkPort1Click);
    connect(RemoveNetworkPort1, &QAction::triggered, this, &TForm1::RemoveNetworkPort1Click);
    connect(Link1, &QMenu::aboutToShow, this, &TForm1::UpdateLinkMenu);
    Link1->addSeparator();
    Quit1 = Link1->addAction(QStringLiteral("Quit"));
    Quit1->setObjectName(QStringLiteral("Quit1"));
    Quit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(Quit1, &QAction::triggered, this, &TForm1::Quit1Click);
    NetworkPorts = transport::RememberedNetworkPorts();
    UpdateLinkMenu();
}

std::optional<QString> TForm1::SelectedNetworkPort() const {
    const QString location = cbb_comport->currentData().toString();
    if (NetworkPorts.contains(location))
        return location;
    return std::nullopt;
}

void TForm1::UpdateLinkMenu() {
    RemoveNetworkPort1->setEnabled(!Session->link().LinkOpen && SelectedNetworkPort().has_value());
}

// Quits as every desktop program does. The main window's close asks first while what the user
// did has not yet reached the unit; the warning window may be up too, and the program ends
// with its last window.
void TForm1::Quit1Click() {
    if (close())
        QApplication::closeAllWindows();
}

// The close button and Quit alike: edits or a transfer on their way would be lost unawares.
void TForm1::closeEvent(QCloseEvent* event) {
    if (Session->workOutstanding() &&
        !dialogs().yesNo(this, QStringLiteral("Edits or a transfer have not reached the unit "
                                              "yet and would be lost.\nQuit anyway?"))) {
        event->ignore();
        return;
    }
    // The Units window goes with the main window.
    UnitsView->windowClosing();
    QMainWindow::closeEvent(event);
}

void TForm1::AddNetworkPort1Click() {
    const std::optional<QString> location = dialogs().networkPort(this);
    if (!location)
        return;
    if (!NetworkPorts.contains(*location)) {
        NetworkPorts << *location;
        transport::RememberNetworkPorts(NetworkPorts);
    }
    // While connected the list stays as it is; the port refresh shows the gateway later.
    if (Session->link().LinkOpen)
        return;
    ReadSerialPortList(cbb_comport);
    FillPortNumbers();
    cbb_comport->setCurrentIndex(cbb_comport->findData(*location));
    UpdateLinkMenu();
}

void TForm1::RemoveNetworkPort1Click() {
    const std::optional<QString> location = SelectedNetworkPort();
    if (!location || Session->link().LinkOpen)
        return;
    NetworkPorts.removeAll(*location);
    transport::RememberNetworkPorts(NetworkPorts);
    ReadSerialPortList(cbb_comport);
    FillPortNumbers();
    cbb_comport->setCurrentIndex(cbb_comport->count() - 1);
    UpdateLinkMenu();
}
