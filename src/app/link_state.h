#pragma once

#include <vector>

namespace transport {
class HidLink;
} // namespace transport

// HidDeviceSlot when no recognised HID device is in the list.
inline constexpr int kNoHidSlot = 100;
// PortNumber while the link runs over USB.
inline constexpr int kUsbPortNumber = 100;

// What carries the frames of a session. Chosen when the session starts (Connect, a search)
// and kept until it ends: a device plugged in meanwhile does not take over its frames.
enum class DeviceLinkKind { Serial, Usb };

// Connection state the window's handlers share. One instance, owned by the main window;
// every field starts as the program finds the world at start-up: nothing open.
struct LinkState {
    bool LinkOpen = false; // every request sender returns without sending while false
    bool UsbMode = false;  // the recognised HID device is attached and claimed
    // The claimed HID device while its reports are taken (its data handler is attached).
    transport::HidLink* HidDevice = nullptr;
    // Position of the recognised device in the HID list, kNoHidSlot when none is recognised.
    int HidDeviceSlot = 0;
    int PortNumber = 0; // kUsbPortNumber over USB, -1 after a disconnect, 0 after a failed open
    std::vector<int> PortNumbers; // one per item of cbb_comport, in item order
    int DeviceId = 0;             // wire id of requests: item index of cbb_deviceid, 255 broadcast
    bool BroadcastMode = false;
    bool UseSelectedIdOnce = false; // consumed by the next frame built
    int WatchdogCount = 0;          // watchdog ticks since the last complete reply
    bool HandshakeDone = false;     // the version reply of this connection was accepted
    int HidRetryCount = 0;
    bool HidFrameInProgress = false;
    int HidReportCount = 0;
    int ProgressPercent = 0;                            // the transfer bar advances on time alone
    DeviceLinkKind DeviceLink = DeviceLinkKind::Serial; // the transport of this session
    // The serial port is open. Apart from LinkOpen: a USB session has no serial port, and
    // must never close one it did not open.
    bool SerialOpen = false;
};
