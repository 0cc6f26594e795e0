/*
 * Keeps the shown port list in step with what ReadSerialPortList finds, and turns its chosen item
 * into the port a connection opens. Link.PortNumbers runs parallel to the list's items, so
 * FillPortNumbers has to follow a refill. The refresh rests while a link is open.
 */
#include "app/main_window.h"

#include "link/port_names.h"

#include <QComboBox>

// The window's side of the serial ports: the list, its numbers, and which port a connection
// opens. The port itself is the device session's.

std::optional<session::Port> TForm1::ChosenPort() const {
    const int item = cbb_comport->currentIndex();
    if (item < 0)
        return std::nullopt;
    session::Port port;
    port.location = cbb_comport->itemData(item).toString();
    if (static_cast<std::size_t>(item) < Link.PortNumbers.size())
        port.number = Link.PortNumbers[static_cast<std::size_t>(item)];
    return port;
}

void TForm1::FillPortNumbers() {
    Link.PortNumbers.assign(static_cast<std::size_t>(cbb_comport->count()), 0);
    for (int i = 0; i < cbb_comport->count(); ++i)
        Link.PortNumbers[static_cast<std::size_t>(i)] =
            transport::PortNumberOf(cbb_comport->itemText(i).toStdString());
}

void TForm1::TmrGetCommport(QComboBox* shown, QComboBox* scratch) {
    if (Session->link().LinkOpen)
        return;
    ReadSerialPortList(scratch);
    // The new reading goes to the scratch list first, so an unchanged set of ports leaves the
    // user's choice alone.
    bool same = shown->count() == scratch->count();
    for (int i = 0; same && i < shown->count(); ++i)
        same = shown->itemText(i) == scratch->itemText(i);
    if (same)
        return;
    ReadSerialPortList(shown);
    // An empty list gives index -1, for which ChosenPort returns nothing.
    shown->setCurrentIndex(shown->count() - 1);
    if (shown->count() == 0)
        return;
    FillPortNumbers();
}

void TForm1::tmr_reflashcomportTimer() {
    if (InSerialMode())
        TmrGetCommport(cbb_comport, cbb_comport2);
}
