#pragma once

#include "link/hid_backend.h"
#include "link/hidraw_nodes.h"

namespace transport {

// The HID access of the program: hidapi (the hidraw backend on Linux). Opening a device
// needs read and write access to its /dev/hidraw node, which the packaged udev rule grants.
class HidapiBackend : public HidBackend {
public:
    HidapiBackend();

    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidConnection> open(const HidDeviceInfo& info, HidError& error) override;

private:
    HidListing listing_;
};

} // namespace transport
