#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The USB HID access the link is built on, without Qt: hidapi in the program, a fake wired
// to the emulator in the tests.
namespace transport {

struct HidDeviceInfo {
    std::string path; // what open() needs to find the device again
    std::string product;
    std::string serial;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Why a device operation failed: the system's words and its error number (0 when the
// system gave none).
struct HidError {
    std::string text;
    int code = 0;
};

// One opened (claimed) device. Reading and writing may happen on different threads.
class HidConnection {
public:
    virtual ~HidConnection();

    // Writes one output report, report id first. On failure `error` tells why.
    virtual bool write(std::span<const std::uint8_t> report, HidError& error) = 0;
    // Reads one input report (without report id) into `into`, waiting at most timeoutMs:
    // the bytes read, 0 when nothing came in time, -1 when the device is gone (with the
    // reason in `error`).
    virtual int read(std::span<std::uint8_t> into, int timeoutMs, HidError& error) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend();

    // Every HID device attached now.
    virtual std::vector<HidDeviceInfo> enumerate() = 0;
    // Claims a device of the last enumeration; nothing, with the reason in `error`, when
    // it cannot be opened.
    virtual std::unique_ptr<HidConnection> open(const HidDeviceInfo& info, HidError& error) = 0;
};

// The same device as before: same node, ids, product and serial.
bool SameDevice(const HidDeviceInfo& a, const HidDeviceInfo& b);

// What changed between two listings, each in the order of its listing.
struct HidChanges {
    std::vector<HidDeviceInfo> removed;
    std::vector<HidDeviceInfo> arrived;
    bool any() const { return !removed.empty() || !arrived.empty(); }
};
HidChanges DiffDevices(const std::vector<HidDeviceInfo>& before,
                       const std::vector<HidDeviceInfo>& now);

// The name a device is listed by: its product string, or "Device VID=… PID=…" when it has
// none, followed by " (Serial=…)" when it has a serial number.
std::string DeviceName(const HidDeviceInfo& info);

// The processor's interface is recognised by its whole display name.
inline constexpr const char* kRecognisedDeviceName = "AUDLINKHIDCTL07 (Serial=0000001)";
bool IsRecognised(const HidDeviceInfo& info);

// Arrivals and removals of this vendor and product id concern the link.
inline constexpr std::uint16_t kDeviceVendorId = 0x0483;
inline constexpr std::uint16_t kDeviceProductId = 0x5750;
bool IsTheDeviceKind(const HidDeviceInfo& info);

} // namespace transport
