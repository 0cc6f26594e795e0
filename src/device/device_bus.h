#pragma once

#include "device/device.h"
#include "device/meter.h"
#include "device/request_assembler.h"
#include "device/trace.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace device {

// Misbehaviour on request, for testing the program's error paths. Replies are counted from 1
// over the whole bus; "every N" hits replies N, 2N, ...; 0 turns a fault off.
struct Faults {
    bool silent = false;   // never reply (requests are still applied)
    bool badIdent = false; // answer the identification request with another string
    // Take no write: what a unit does with frames that a garbled line spoils, or one that
    // is busy with something else. Reads are answered as ever.
    bool ignoreWrites = false;
    int dropEvery = 0;     // that reply is not sent at all
    int corruptEvery = 0;  // that reply goes out with a wrong end byte
    int noiseEvery = 0;    // random bytes go out just before that reply
    SimTime extraDelay{0}; // added before every reply
    // Every reply of the device on this user id (1-250) goes out cut short, only its first
    // half: what comes back when two devices on one id answer at once. 0 turns it off.
    int cutId = 0;
    // The device on `id` is off the bus from `after` for `length`: it neither hears nor
    // answers, as a unit whose cable is pulled and plugged back in.
    struct OffBus {
        int id = 0;
        SimTime after{0};
        SimTime length{0};
    };
    std::vector<OffBus> offBus{};
};

struct BusOptions {
    std::vector<int> ids{1}; // user ids 1-250 of the devices on the bus
    InitialState state = InitialState::Demo;
    bool lively = false; // every device changes as its own (see MakeLively)
    int baud = 9600;     // reply pacing: 10 bits a byte; 0 sends at once
    SimTime processingDelay = std::chrono::milliseconds(5);
    Faults faults;
    std::uint32_t noiseSeed = 0x5eed;
};

// The RS-485 bus with its devices, without real time: the host hands in received bytes with
// the time they arrived and asks which reply bytes may go out by a given time. Not
// thread-safe; one thread (the host's serve loop, or a test) drives it.
class DeviceBus {
public:
    using TraceFn = std::function<void(SimTime, TraceDirection, std::span<const std::uint8_t>)>;

    explicit DeviceBus(const BusOptions& options);

    void receive(std::span<const std::uint8_t> bytes, SimTime now);
    // The reply bytes due by `now`, in order; they leave the queue.
    std::vector<std::uint8_t> takeDue(SimTime now);
    // When the next queued byte is due, or nothing when the line is idle.
    std::optional<SimTime> nextDue() const;
    // When the frame at the front of the line (or a burst of noise before one) has wholly
    // reached the far end, or nothing when the line is idle. A host that hands replies over
    // as whole frames waits for this, not for every byte.
    std::optional<SimTime> nextFrameDue() const;
    bool idle() const { return queue_.empty(); }

    // A byte on the line at the configured rate; zero when unpaced.
    SimTime byteTime() const;

    std::vector<Device>& devices() { return devices_; }
    const std::vector<Device>& devices() const { return devices_; }
    // The device that now answers to this user id, if any.
    Device* findDevice(int userId);

    Faults& faults() { return options_.faults; }
    void setTrace(TraceFn fn) { trace_ = std::move(fn); }

private:
    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        std::vector<SimTime> due; // per byte: when it has fully reached the line's far end
        std::size_t sent = 0;
        TraceDirection dir = TraceDirection::Sent;
    };

    bool offBus(const Device& dev, SimTime now) const;
    void recallLivelyPresets(SimTime now);
    void handleFrame(std::span<const std::uint8_t> frame, SimTime now);
    void queueReply(std::vector<std::uint8_t> frame, SimTime ready);
    void queueBytes(std::vector<std::uint8_t> bytes, TraceDirection dir, SimTime ready);
    void emitTrace(SimTime at, TraceDirection dir, std::span<const std::uint8_t> bytes) const;

    BusOptions options_;
    std::vector<Device> devices_;
    std::vector<int> livelyPresets_; // per device: the preset its front panel last recalled
    RequestAssembler assembler_;
    std::deque<Outgoing> queue_;
    SimTime lineFreeAt_{0};
    long long replyCount_ = 0;
    std::minstd_rand noise_;
    TraceFn trace_;
};

} // namespace device
