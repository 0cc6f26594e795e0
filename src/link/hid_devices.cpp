/*
 * Compares successive HID listings and holds at most one open transport, whose signals it passes
 * on as its own. A poll reports changes but neither opens nor closes anything; the owner answers
 * with claim or release. Until it does, a claimed device whose reader ended is reported as removed
 * by each further poll.
 */
#include "link/hid_devices.h"

#include <algorithm>

namespace transport {

HidDevices::HidDevices(std::shared_ptr<HidBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {}

// The reader stops before the device is closed.
HidDevices::~HidDevices() {
    release();
}

std::vector<HidDeviceInfo> HidDevices::list() const {
    return backend_ ? backend_->enumerate() : std::vector<HidDeviceInfo>{};
}

HidChanges HidDevices::poll() {
    std::vector<HidDeviceInfo> now = list();
    std::vector<HidDeviceInfo> before = present_;
    const bool failed = claimed_ && claimed_->readerEnded();
    if (failed) {
        // Taken out of the old listing, a device already plugged in again differs from it and
        // shows up as arrived.
        std::erase_if(before,
                      [&](const HidDeviceInfo& d) { return SameDevice(d, claimed_->info()); });
    }
    HidChanges changes = DiffDevices(before, now);
    // The erasure above also hides the removal from the comparison, so it is put back by hand,
    // first in the list.
    if (failed && std::none_of(changes.removed.begin(), changes.removed.end(),
                               [&](const auto& d) { return SameDevice(d, claimed_->info()); }))
        changes.removed.insert(changes.removed.begin(), claimed_->info());
    present_ = std::move(now);
    // Forgotten once a listing lacks the device, so a replugged one can be reported again.
    if (toldFailure_ && std::none_of(present_.begin(), present_.end(), [&](const HidDeviceInfo& d) {
            return SameDevice(d, *toldFailure_);
        }))
        toldFailure_.reset();
    firstLook_ = !looked_;
    looked_ = true;
    return changes;
}

HidTransport* HidDevices::claim(const HidDeviceInfo& device) {
    if (claimed_ && SameDevice(claimed_->info(), device) && !claimed_->readerEnded())
        return claimed_.get();
    // Released before the new open is tried: a failure leaves nothing claimed, and pointers from
    // earlier claims are dead.
    release();
    auto claimed = std::make_unique<HidTransport>(backend_, device);
    if (!claimed->open(QString::fromStdString(device.path))) {
        claimError_ = claimed->openError();
        return nullptr;
    }
    claimError_ = {};
    claimed_ = std::move(claimed);
    connect(claimed_.get(), &HidTransport::history, this, &HidDevices::history);
    connect(claimed_.get(), &HidTransport::readError, this, &HidDevices::readError);
    return claimed_.get();
}

void HidDevices::release() {
    if (!claimed_)
        return;
    // Disconnected first, so nothing emitted while closing reaches the owner.
    claimed_->disconnect(this);
    claimed_->close();
    claimed_.reset();
}

bool HidDevices::isClaimed(const HidDeviceInfo& device) const {
    return claimed_ && SameDevice(claimed_->info(), device);
}

bool HidDevices::firstFailureOf(const HidDeviceInfo& device) {
    if (toldFailure_ && SameDevice(*toldFailure_, device))
        return false;
    toldFailure_ = device;
    return true;
}

} // namespace transport
