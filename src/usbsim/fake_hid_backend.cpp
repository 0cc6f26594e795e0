/*
 * Simulates HID devices in memory: opening a listed one gives a connection whose reads and writes
 * go to the one emulator that all connections share. Each device entry holds a flag in common with
 * the connections opened on it, and unplugging sets that flag and wakes a waiting read. Plugging
 * in again swaps in a new flag instead of clearing the old one.
 */
#include "fake_hid_backend.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace usbsim {

transport::HidDeviceInfo RecognisedDeviceInfo() {
    transport::HidDeviceInfo info;
    info.path = "/dev/hidraw-fake0";
    info.product = "AUDLINKHIDCTL07";
    info.serial = "0000001";
    info.vendorId = transport::kDeviceVendorId;
    info.productId = transport::kDeviceProductId;
    return info;
}

namespace {

class FakeConnection : public transport::HidConnection {
public:
    FakeConnection(std::shared_ptr<device::HidEmulator> emulator,
                   std::shared_ptr<std::atomic<bool>> unplugged)
        : emulator_(std::move(emulator)), unplugged_(std::move(unplugged)) {}

    bool write(std::span<const std::uint8_t> report, transport::HidError& error) override {
        if (*unplugged_) {
            error = {"No such device", ENODEV};
            return false;
        }
        if (!emulator_->write(report)) {
            error = {"Invalid argument", EINVAL};
            return false;
        }
        return true;
    }

    int read(std::span<std::uint8_t> into, int timeoutMs, transport::HidError& error) override {
        const transport::HidError gone{"No such device", ENODEV};
        if (*unplugged_) {
            error = gone;
            return -1;
        }
        const auto report =
            emulator_->read(std::chrono::milliseconds(timeoutMs), [this] { return !*unplugged_; });
        // Looked at again because the device may go during the wait: that has to read as -1 with
        // ENODEV, not as the 0 of a timeout.
        if (*unplugged_) {
            error = gone;
            return -1;
        }
        if (!report)
            return 0;
        // A report longer than the buffer is cut and its rest is lost: 64 bytes read into 32
        // return 32.
        const std::size_t n = std::min(into.size(), report->size());
        std::copy_n(report->begin(), n, into.begin());
        return static_cast<int>(n);
    }

private:
    std::shared_ptr<device::HidEmulator> emulator_;
    std::shared_ptr<std::atomic<bool>> unplugged_;
};

} // namespace

FakeHidBackend::FakeHidBackend(device::BusOptions options)
    : FakeHidBackend({RecognisedDeviceInfo()}, std::move(options)) {}

FakeHidBackend::FakeHidBackend(std::vector<transport::HidDeviceInfo> devices,
                               device::BusOptions options)
    : shared_(std::make_shared<Shared>(std::move(options))) {
    for (auto& info : devices)
        entries_.push_back({std::move(info), std::make_shared<std::atomic<bool>>(false)});
}

std::vector<transport::HidDeviceInfo> FakeHidBackend::enumerate() {
    ++enumerates_;
    std::vector<transport::HidDeviceInfo> listed;
    for (const Entry& e : entries_)
        if (!*e.unplugged)
            listed.push_back(e.info);
    return listed;
}

std::unique_ptr<transport::HidConnection> FakeHidBackend::open(const transport::HidDeviceInfo& info,
                                                               transport::HidError& error) {
    // Counted before any check, so refused openings count too.
    ++opens_;
    if (!openFailure_.text.empty()) {
        error = openFailure_;
        return nullptr;
    }
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        // Devices are told apart by path alone, and an unplugged one fails like an unknown one.
        return e.info.path == info.path && !*e.unplugged;
    });
    if (it == entries_.end()) {
        error = {"No such device", ENODEV};
        return nullptr;
    }
    // The pointer aims at the emulator but shares ownership of the whole Shared, which keeps the
    // emulator alive after the backend is gone.
    return std::make_unique<FakeConnection>(
        std::shared_ptr<device::HidEmulator>(shared_, &shared_->emulator), it->unplugged);
}

void FakeHidBackend::unplug(std::size_t device) {
    *entries_.at(device).unplugged = true;
    // Woken after the flag is set, so a read that wakes finds its device gone.
    shared_->emulator.wake();
}

void FakeHidBackend::plug(std::size_t device) {
    Entry& e = entries_.at(device);
    // A device still plugged in keeps its flag; a new one would cut its open connections off from
    // a later unplug().
    if (*e.unplugged)
        e.unplugged = std::make_shared<std::atomic<bool>>(false);
}

} // namespace usbsim
