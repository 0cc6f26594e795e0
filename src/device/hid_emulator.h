#pragma once

#include "device/device_bus.h"
#include "protocol/hid_reports.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace device {

// The device's USB HID interface in front of a bus: requests come in as output reports
// (report id 0, then 64 bytes) and replies go out as 64-byte input reports.
//
// An output report holds one short frame, or the header of a 640-byte write, whose
// payload, checksum and end byte follow in the next eleven reports; the twelfth, a copy of
// the eleventh, is dropped. A report that starts no frame while none is being collected is
// ignored. Each reply goes out split as a real interface splits it: the header report, then
// the payload 64 bytes a report, ending with checksum and end byte.
//
// The bus runs unpaced. The program writes from its window thread and reads from its
// reader thread, so every call takes the emulator's lock.
class HidEmulator {
public:
    using InputReport = std::array<std::uint8_t, protocol::kHidReportData>;

    explicit HidEmulator(BusOptions options = {});

    // Takes one output report; false when it is no output report at all (wrong size or
    // report id), which a device would refuse.
    bool write(std::span<const std::uint8_t> report);
    // The next input report, waiting at most `timeout` for one; nothing on a timeout or
    // after wake(). With `open`, asked under the lock before a report is taken: a
    // connection that has ended takes none, so a reader still waiting on an unplugged
    // handle cannot steal a report from the handle opened after it.
    std::optional<InputReport> read(std::chrono::milliseconds timeout,
                                    const std::function<bool()>& open = {});
    // Ends every wait in read() at once.
    void wake();

    // Reaches the devices under the lock, for a test to look at or prepare their state.
    template <typename F> decltype(auto) withBus(F&& f) {
        std::lock_guard lock(mutex_);
        return f(bus_);
    }

private:
    SimTime now() const;
    void feed(std::span<const std::uint8_t> frame);
    void pump(); // moves the bus's due replies into input reports

    std::mutex mutex_;
    std::condition_variable inputReady_;
    DeviceBus bus_;
    std::chrono::steady_clock::time_point start_;
    std::deque<InputReport> input_;
    std::vector<std::uint8_t> replyBytes_; // from the bus, not yet a whole frame
    std::vector<std::uint8_t> collecting_; // the 640-byte write being collected
    std::size_t collectSize_ = 0;          // its whole frame length
    std::optional<std::array<std::uint8_t, protocol::kHidReportData>> repeated_;
    unsigned wakeCount_ = 0;
};

} // namespace device
