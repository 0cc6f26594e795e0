#pragma once

// A HID backend without hardware, for --demo-usb and the tests: devices that exist only in
// memory, every one of them answering through one emulated unit.

#include "device/hid_emulator.h"
#include "link/hid_backend.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace usbsim {

// The processor's HID interface as it enumerates.
transport::HidDeviceInfo RecognisedDeviceInfo();

class FakeHidBackend : public transport::HidBackend {
public:
    // Lists the recognised device alone.
    explicit FakeHidBackend(device::BusOptions options = {});
    // Lists these devices, in this order; each one opened talks to the same emulator.
    FakeHidBackend(std::vector<transport::HidDeviceInfo> devices, device::BusOptions options);

    std::vector<transport::HidDeviceInfo> enumerate() override;
    std::unique_ptr<transport::HidConnection> open(const transport::HidDeviceInfo& info,
                                                   transport::HidError& error) override;

    // open() fails with this reason while it is not empty (say, no permission on the node).
    void setOpenFailure(std::string reason, int code = 0) {
        openFailure_ = {std::move(reason), code};
    }
    // Pulls a device out: it is no longer listed, and its connections fail to read and write.
    void unplug(std::size_t device = 0);
    // Plugs it in (again): listed from now on; connections opened before stay dead.
    void plug(std::size_t device = 0);

    // How often the devices were listed and opened, for tests.
    int enumerateCount() const { return enumerates_; }
    int openCount() const { return opens_; }

    device::HidEmulator& emulator() { return shared_->emulator; }

private:
    struct Shared {
        explicit Shared(device::BusOptions options) : emulator(std::move(options)) {}
        device::HidEmulator emulator;
    };
    struct Entry {
        transport::HidDeviceInfo info;
        // Shared with the connections of this plugging; a new plugging gets a new one.
        std::shared_ptr<std::atomic<bool>> unplugged;
    };

    std::shared_ptr<Shared> shared_; // connections keep it, they may outlive the backend
    std::vector<Entry> entries_;
    transport::HidError openFailure_;
    std::atomic<int> enumerates_{0};
    std::atomic<int> opens_{0};
};

} // namespace usbsim
