#include "app/main_window.h"

#include "link/port_names.h"

#include <QComboBox>

// The window's side of the serial link: which port to open, and the hand-over of received
// bytes to the reply assembly.

void TForm1::OpenSerialPort() {
    Serial.OpenSerialPort(Link, PortLocation);
}

void TForm1::StartReceiveWait() {
    Serial.StartReceiveWait(Link);
}

void TForm1::WriteSerialFrame() {
    Serial.WriteSerialFrame(Link, Encoder.TxFrameText);
}

void TForm1::CloseSerialPort() {
    Serial.CloseSerialPort(Link);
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

// No HID backend is wired in yet, so the device-change report always finds no recognised
// device: the window is in serial mode from its first report on.
void TForm1::hidctlDeviceChange() {
    if (Link.HidDevice == nullptr)
        Link.HidDeviceSlot = 100;
}

void TForm1::tmr_hidreconnectTimer() {}
