#pragma once

#include "app/link_view.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class TForm4;

namespace session {
class DeviceSession;
} // namespace session

// The link's side of the window: what it shows of the connection, the HID device list, and
// the device session that holds the conversation with the device.
struct LinkData {
    // The session is the window's child once the window exists.
    explicit LinkData(session::DeviceSession* session);
    ~LinkData();
    LinkData(const LinkData&) = delete;
    LinkData& operator=(const LinkData&) = delete;

    LinkView Link;
    // The conversation with the device; a child of the window.
    session::DeviceSession* Session = nullptr;

    // The USB side: the devices listed and the one claimed (app/hid_side.h).
    struct HidSide;
    std::unique_ptr<HidSide> Hid;

    QImage ConnectedPicture;
    QImage DisconnectedPicture;

    // The serial device servers the user added, remembered across runs; listed after the
    // --port entries.
    QStringList NetworkPorts;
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

    // The window's own timers; the pump, the watchdog and the pacing of the transfers are the
    // device session's.
    QTimer* tmr_boot = nullptr;
    QTimer* tmr_close_seach = nullptr;
    QTimer* tmr_reflashcomport = nullptr;
    QTimer* tmr_prgrsbr = nullptr;
    // Compares the HID device list with the last one, once a second: there is no hotplug
    // notice to wait for.
    QTimer* tmr_hidpoll = nullptr;

    TForm4* Form4 = nullptr; // the warning window, created hidden with the main window

    // The "Link" menu: serial device servers on the network.
    QMenu* Link1 = nullptr;
    QAction* AddNetworkPort1 = nullptr;
    QAction* RemoveNetworkPort1 = nullptr;
    QAction* Quit1 = nullptr;
};
