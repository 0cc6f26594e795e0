#pragma once

#include "app/link_session.h"
#include "app/link_state.h"
#include "protocol/assembly.h"
#include "protocol/encoder.h"
#include "protocol/hid_reports.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class TForm4;

// The transports are known here by name only: the handler libraries see the window's
// header, never a transport.
namespace transport {
class FrameTrace;
class SerialLink;
class HidBackend;
} // namespace transport

// The link's side of the window: connection state, the buffers of both directions and the
// transports that carry them.
struct LinkData {
    LinkData();
    ~LinkData();
    LinkData(const LinkData&) = delete;
    LinkData& operator=(const LinkData&) = delete;

    LinkState Link;
    LinkSession Session;
    // Held by the operation that waits on the link while it runs (a preset load, a file
    // transfer, a search); a new generation of the link makes it stale.
    std::optional<LinkSession::Busy> Operation;

    protocol::Encoder Encoder;
    // Received bytes not yet taken by a reply. The device talks bytes; keeping them as bytes
    // spares every handler the hexadecimal text round trip.
    std::vector<std::uint8_t> RxBytes;
    protocol::ReplyHeader ReplyHeader;

    // Sees every frame as it goes out, before the transport takes it.
    std::function<void(std::span<const std::uint8_t>)> frameSentHook;

    // The serial transport and what it opens: the location of the port chosen at Connect.
    std::unique_ptr<transport::SerialLink> Serial;
    QString PortLocation;
    std::unique_ptr<transport::FrameTrace> Trace;

    // The USB side: the devices listed and the one claimed (app/hid_side.h).
    struct HidSide;
    std::unique_ptr<HidSide> Hid;
    // Rebuilds a reply from its input reports while HidFrameInProgress holds.
    protocol::HidReplyAssembler HidAssembly;

    QImage ConnectedPicture;
    QImage DisconnectedPicture;
};

// Controls of the link: port and id choice, Connect, the transfer box, the USB helpers and
// the warning window.
struct LinkControls {
    QGroupBox* grp1 = nullptr; // link, broadcast, device id and device presets
    QFrame* rzgrpbx2 = nullptr;
    QLabel* lbl4 = nullptr;
    QComboBox* cbb_comport = nullptr;
    QLabel* lbl5 = nullptr;
    QComboBox* cbb_deviceid = nullptr;
    QPushButton* btn_connect = nullptr;
    QLabel* img_connectstate = nullptr;

    QFrame* rzgrpbx_data_tx_bar = nullptr;
    QLabel* lbl413 = nullptr;
    QProgressBar* rzprgrsbr_data_bar = nullptr;

    QComboBox* cbb_comport2 = nullptr; // scratch list of the port refresh
    QListWidget* HistoryListBox = nullptr;
    QListWidget* DevListBox = nullptr;
    QLabel* lbl_usbhid = nullptr;
    QLabel* img_true = nullptr;
    QLabel* img_false = nullptr;
    QLabel* img_greenbtn = nullptr;
    QLabel* img_whitebtn = nullptr;

    QTimer* tmr_boot = nullptr;
    QTimer* tmr_close_seach = nullptr;
    QTimer* tmr_reflashcomport = nullptr;
    QTimer* tmr_hidreconnect = nullptr;
    QTimer* tmr_disconnect = nullptr;
    QTimer* tmr_prgrsbr = nullptr;
    QTimer* tmr_pulseframe = nullptr;
    // Compares the HID device list with the last one, once a second: there is no hotplug
    // notice to wait for.
    QTimer* tmr_hidpoll = nullptr;

    TForm4* Form4 = nullptr; // the warning window, created hidden with the main window
};
