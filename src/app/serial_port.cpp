#include "app/main_window.h"

#include "link/frame_trace.h"
#include "link/port_names.h"
#include "link/serial_link.h"

#include <QComboBox>

// The window's side of the serial link: which port to open, what the link state says about
// it, and the hand-over of received bytes to the reply assembly.

void TForm1::OpenSerialPort() {
    if (Serial->OpenSerialPort(PortLocation)) {
        Link.LinkOpen = true;
        Link.SerialOpen = true;
        return;
    }
    // The message box says what the user can act on; the system's reason goes where the
    // installer looks when that is not enough.
    const QString reason =
        QStringLiteral("cannot open %1: %2").arg(PortLocation, Serial->errorString());
    Trace->note(reason);
    qWarning("%s", qPrintable(reason));
}

QString TForm1::SerialOpenError() const {
    return Serial->errorString();
}

void TForm1::StartReceiveWait() {
    if (Link.LinkOpen)
        Serial->StartReceiveWait();
}

void TForm1::WriteSerialFrame() {
    if (Link.LinkOpen)
        Serial->WriteSerialFrame(Encoder.TxFrameText);
}

void TForm1::CloseSerialPort() {
    if (!Link.LinkOpen)
        return;
    // Over USB no port was opened: whatever the serial transport holds is not this link's.
    if (Link.SerialOpen)
        Serial->CloseSerialPort();
    Link.SerialOpen = false;
    Link.LinkOpen = false;
}

void TForm1::OnSerialData(const QByteArray& bytes) {
    RxBytes.insert(RxBytes.end(), bytes.begin(), bytes.end());
    dealwithdata();
}

void TForm1::FillPortNumbers() {
    Link.PortNumbers.assign(static_cast<std::size_t>(cbb_comport->count()), 0);
    for (int i = 0; i < cbb_comport->count(); ++i)
        Link.PortNumbers[static_cast<std::size_t>(i)] =
            transport::PortNumberOf(cbb_comport->itemText(i).toStdString());
}

void TForm1::TmrGetCommport(QComboBox* shown, QComboBox* scratch) {
    if (Link.LinkOpen)
        return;
    ReadSerialPortList(scratch);
    bool same = shown->count() == scratch->count();
    for (int i = 0; same && i < shown->count(); ++i)
        same = shown->itemText(i) == scratch->itemText(i);
    if (same)
        return;
    ReadSerialPortList(shown);
    shown->setCurrentIndex(shown->count() - 1);
    if (shown->count() == 0)
        return;
    FillPortNumbers();
}

void TForm1::tmr_reflashcomportTimer() {
    if (InSerialMode())
        TmrGetCommport(cbb_comport, cbb_comport2);
}
