#pragma once

#include <vector>

namespace transport {
class HidTransport;
} // namespace transport

// HidDeviceSlot when no recognised HID device is in the list.
inline constexpr int kNoHidSlot = 100;

// What the window shows of the link and keeps of the HID device list: the connection itself
// is the device session's (session/link_state.h).
struct LinkView {
    bool UsbMode = false; // the recognised HID device is attached and claimed
    // The claimed HID device while its data handler is attached (the session hears it).
    transport::HidTransport* HidDevice = nullptr;
    // Position of the recognised device in the HID list, kNoHidSlot when none is recognised.
    int HidDeviceSlot = 0;
    std::vector<int> PortNumbers; // one per item of cbb_comport, in item order
    int ProgressPercent = 0;      // the transfer bar advances on time alone
};
