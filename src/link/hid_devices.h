#pragma once

#include "link/hid_backend.h"
#include "link/hid_transport.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The USB side as a program sees it: what the HID device list held at the last look, the one
// recognised device it has claimed, and what changed since. hidapi 0.13 has no hotplug API,
// so the owner looks at most once a second (poll) and hears the removals, then the arrivals.
// Every HID device is listed; only the recognised one is ever opened.
namespace transport {

class HidDevices : public QObject {
    Q_OBJECT
public:
    // No backend: no HID device is ever found.
    explicit HidDevices(std::shared_ptr<HidBackend> backend, QObject* parent = nullptr);
    ~HidDevices() override;

    bool available() const { return backend_ != nullptr; }
    // The devices as they are now.
    std::vector<HidDeviceInfo> list() const;
    // What changed since the last look. A claimed device whose reads failed was pulled out,
    // even when it is back by now under the same name: it counts as removed, and as new when
    // it is listed again.
    HidChanges poll();
    // This poll was the first look: the devices attached at start are reported as a change.
    bool firstLook() const { return firstLook_; }

    // Claims the device: one already claimed and still answering stays open, so that nothing
    // in flight is lost when some other device comes or goes. Nothing when it cannot be
    // opened (claimError() says why); any other device claimed before is released.
    HidTransport* claim(const HidDeviceInfo& device);
    const HidError& claimError() const { return claimError_; }
    void release();
    HidTransport* claimed() const { return claimed_.get(); }
    bool isClaimed(const HidDeviceInfo& device) const;
    // Whether the user is yet to hear that this device cannot be opened: once a plugging.
    bool firstFailureOf(const HidDeviceInfo& device);

signals:
    // A line of the diagnostic history: a report written, a write or read failure.
    void history(const QString& line);
    // A read of the claimed device failed: the system's words and its error number.
    void readError(const QString& text, int code);

private:
    std::shared_ptr<HidBackend> backend_;
    std::vector<HidDeviceInfo> present_; // the last look
    std::unique_ptr<HidTransport> claimed_;
    HidError claimError_;
    bool looked_ = false;
    bool firstLook_ = false;
    // The device whose failure to open the user has been told of, while it stays plugged in.
    std::optional<HidDeviceInfo> toldFailure_;
};

} // namespace transport
