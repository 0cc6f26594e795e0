/*
 * Names devices and compares listings from the plain values in HidDeviceInfo, without opening
 * anything; IsRecognised() rests on the exact text DeviceName() builds.
 */
#include "link/hid_backend.h"

#include <algorithm>
#include <cstdio>

namespace transport {

HidConnection::~HidConnection() = default;
HidBackend::~HidBackend() = default;

std::string DeviceName(const HidDeviceInfo& info) {
    std::string name = info.product;
    if (name.empty()) {
        char text[32];
        // Ids are padded to four digits: 0x0483 and 0x5750 give "Device VID=0483 PID=5750", 24
        // characters, which fits the buffer.
        std::snprintf(text, sizeof text, "Device VID=%.4X PID=%.4X", unsigned{info.vendorId},
                      unsigned{info.productId});
        name = text;
    }
    if (!info.serial.empty())
        name += " (Serial=" + info.serial + ")";
    return name;
}

bool IsRecognised(const HidDeviceInfo& info) {
    // The serial is part of the name, so the same product with another serial, or none, is not
    // recognised.
    return DeviceName(info) == kRecognisedDeviceName;
}

bool IsTheDeviceKind(const HidDeviceInfo& info) {
    return info.vendorId == kDeviceVendorId && info.productId == kDeviceProductId;
}

bool SameDevice(const HidDeviceInfo& a, const HidDeviceInfo& b) {
    return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId &&
           a.product == b.product && a.serial == b.serial;
}

HidChanges DiffDevices(const std::vector<HidDeviceInfo>& before,
                       const std::vector<HidDeviceInfo>& now) {
    // Order does not count. A device replugged under a new path is a different entry, so it
    // appears in both removed and arrived.
    const auto listedIn = [](const std::vector<HidDeviceInfo>& list, const HidDeviceInfo& d) {
        return std::any_of(list.begin(), list.end(),
                           [&](const HidDeviceInfo& e) { return SameDevice(e, d); });
    };
    HidChanges c;
    for (const HidDeviceInfo& d : before)
        if (!listedIn(now, d))
            c.removed.push_back(d);
    for (const HidDeviceInfo& d : now)
        if (!listedIn(before, d))
            c.arrived.push_back(d);
    return c;
}

} // namespace transport
