#pragma once

// A HID backend for tests and the demo: devices that exist only in memory, the recognised
// one answering through the emulator.

#include "device/hid_emulator.h"
#include "link/hid_backend.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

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
                                                   std::string& error) override;

    // open() fails with this reason while it is not empty (say, no permission on the node).
    void setOpenFailure(std::string reason) { openFailure_ = std::move(reason); }
    // Pulls a device out: it is no longer listed, and its connections fail to read and write.
    void unplug(std::size_t device = 0);

    device::HidEmulator& emulator() { return shared_->emulator; }

private:
    struct Shared {
        explicit Shared(device::BusOptions options) : emulator(std::move(options)) {}
        device::HidEmulator emulator;
    };
    struct Entry {
        transport::HidDeviceInfo info;
        std::shared_ptr<std::atomic<bool>> unplugged;
    };

    std::shared_ptr<Shared> shared_; // connections keep it, they may outlive the backend
    std::vector<Entry> entries_;
    std::string openFailure_;
};

} // namespace test_support
