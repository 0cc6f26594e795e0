#include "app/main_window.h"

// The USB HID link. No HID backend is wired in yet, so the device-change report always
// finds no recognised device: the window is in serial mode from its first report on.

void TForm1::hidctlDeviceChange() {
    if (Link.HidDevice == nullptr)
        Link.HidDeviceSlot = kNoHidSlot;
}

void TForm1::tmr_hidreconnectTimer() {}
