#include "app/main_window.h"

#include "app/warning_window.h"

// The identification handshake: the session has accepted the device; the read chain follows.

void TForm1::Ack_Rcv_version_proc() {
    // A late reply over HID after the link was closed reopens it.
    if (Link.HidDevice != nullptr && !Session->link().LinkOpen) {
        Form4->hide();
        btn_connectClick();
    }
    Form4->hide();
}
