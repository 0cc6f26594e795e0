#pragma once

#include "app/link_part.h"
#include "link/hid_devices.h"

#include <memory>
#include <vector>

// The window's USB side: the devices (listing, claim, changes) below the window, and what
// DevListBox lists of them.
struct LinkData::HidSide {
    std::unique_ptr<transport::HidDevices> devices;
    std::vector<transport::HidDeviceInfo> listed; // one per DevListBox item
    bool polling = false;                         // a poll's handlers are running (they may wait)
    bool changeReported = false; // the running batch has had its device-change report
};
