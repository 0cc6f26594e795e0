#pragma once

namespace session {

// What carries the frames of a connection. Only the link and the device session know which
// one a connection has.
enum class TransportKind { Serial, Usb, Network };

// PortNumber while the link runs over USB.
inline constexpr int kUsbPortNumber = 100;

// The state of the connection, as the device session keeps it. Every field starts as the
// program finds the world at start-up: nothing open.
struct LinkState {
    bool LinkOpen = false; // every request sender returns without sending while false
    int PortNumber = 0;    // kUsbPortNumber over USB, -1 after a disconnect, 0 after a failed open
    int DeviceId = 0;      // wire id of requests: the id chosen in the list, 255 broadcast
    bool BroadcastMode = false;
    bool UseSelectedIdOnce = false; // consumed by the next frame built
    int WatchdogCount = 0;          // watchdog ticks since the last complete reply
    bool HandshakeDone = false;     // the version reply of this connection was accepted
    int HidRetryCount = 0;          // automatic HID reconnections since the device was found
    // The transport of this connection, chosen when it starts and kept until it ends.
    TransportKind DeviceLink = TransportKind::Serial;
    // The connection's serial port is open. Apart from LinkOpen: a USB connection has no
    // serial port, and closes none.
    bool SerialOpen = false;
};

} // namespace session
