#include "link/hid_backend.h"

#include <cstdio>

namespace transport {

HidConnection::~HidConnection() = default;
HidBackend::~HidBackend() = default;

std::string DeviceName(const HidDeviceInfo& info) {
    std::string name = info.product;
    if (name.empty()) {
        char text[32];
        std::snprintf(text, sizeof text, "Device VID=%.4X PID=%.4X", unsigned{info.vendorId},
                      unsigned{info.productId});
        name = text;
    }
    if (!info.serial.empty())
        name += " (Serial=" + info.serial + ")";
    return name;
}

bool IsRecognised(const HidDeviceInfo& info) {
    return DeviceName(info) == kRecognisedDeviceName;
}

bool IsTheDeviceKind(const HidDeviceInfo& info) {
    return info.vendorId == kDeviceVendorId && info.productId == kDeviceProductId;
}

} // namespace transport
