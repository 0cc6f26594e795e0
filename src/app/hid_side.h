#pragma once

#include "app/link_part.h"
#include "link/hid_backend.h"
#include "link/hid_transport.h"

#include <memory>
#include <optional>
#include <vector>

// The window's USB side: what the device list held at the last look, what DevListBox
// lists, and the one device the window has opened. Only the recognised device is ever
// opened; every other HID device is only listed.
struct LinkData::HidSide {
    std::shared_ptr<transport::HidBackend> backend; // none: no HID device is ever found
    std::vector<transport::HidDeviceInfo> present;  // the last listing of the poll
    std::vector<transport::HidDeviceInfo> listed;   // one per DevListBox item
    std::unique_ptr<transport::HidTransport> claimed;
    bool started = false;        // the first listing has been reported
    bool polling = false;        // a poll's handlers are running (they may wait)
    bool changeReported = false; // the running batch has had its device-change report
    // The device whose failure to open the user has been told of, for as long as it stays
    // plugged in: once a plugging is enough.
    std::optional<transport::HidDeviceInfo> toldFailure;
};
