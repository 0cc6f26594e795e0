#include "app/main_window.h"

#include "app/warning_window.h"

#include <QTimer>

#include <algorithm>

// The identification handshake: only a device of ours gets the read chain and the pump.

void TForm1::Ack_Rcv_version_proc(std::span<const std::uint8_t> frame) {
    const auto payload = protocol::Payload(frame).first(protocol::kVersionPayload);
    const std::string_view expected(protocol::kIdentification, protocol::kVersionPayload);
    if (!std::equal(payload.begin(), payload.end(), expected.begin()))
        return;

    RxBytes.clear();
    Encoder.TxFrameText.clear();
    tmr_hidreconnect->stop();
    Link.HandshakeDone = true;
    // A late reply over HID after the link was closed reopens it.
    if (Link.HidDevice != nullptr && !Link.LinkOpen) {
        Form4->hide();
        btn_connectClick();
    }
    Form4->hide();
    Send_Readcmd_tomcu(0, protocol::CmdPresetNames, 0);
}
