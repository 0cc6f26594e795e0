/*
 * Plays the shared line between a host and the emulated devices, on a clock the caller supplies.
 * receive cuts incoming bytes into frames, handleFrame lets the addressed devices act, queueReply
 * applies the reply faults and queueBytes gives each byte a due time. takeDue later hands out what
 * is due from the front of queue_, while nextDue and nextFrameDue tell the host when to come back.
 * lineFreeAt_ keeps replies from overlapping.
 */
#include "device/device_bus.h"

#include "protocol/frame.h"
#include "protocol/reply_frame.h"

#include <algorithm>

namespace device {

namespace {

constexpr int kBitsPerByte = 10; // start, 8 data, stop

bool hits(int every, long long count) {
    // The sign test comes first because a remainder by zero is undefined.
    return every > 0 && count % every == 0;
}

} // namespace

DeviceBus::DeviceBus(const BusOptions& options)
    : options_(options), noise_(options.noiseSeed == 0 ? 1 : options.noiseSeed) {
    // options_.ids, devices_ and, on a lively bus, livelyPresets_ line up by index. Otherwise
    // livelyPresets_ stays empty, which turns recallLivelyPresets into a no-op.
    devices_.reserve(options_.ids.size());
    for (int id : options_.ids) {
        devices_.push_back(MakeDevice(options_.state, id));
        if (options_.lively) {
            MakeLively(devices_.back());
            livelyPresets_.push_back(LivelyPresetAt(id, SimTime{0}));
        }
    }
}

void DeviceBus::recallLivelyPresets(SimTime now) {
    // Told by the id each device was made with: a device whose id was changed keeps its life.
    for (std::size_t i = 0; i < livelyPresets_.size(); ++i) {
        const int preset = LivelyPresetAt(options_.ids[i], now);
        // Recalls only when the drawn preset changes, so a group the host recalled or edited stays
        // until then. If several changes fell between two frames, only the latest counts.
        if (preset != livelyPresets_[i]) {
            livelyPresets_[i] = preset;
            Recall(devices_[i], preset);
        }
    }
}

bool DeviceBus::offBus(const Device& dev, SimTime now) const {
    return std::any_of(
        options_.faults.offBus.begin(), options_.faults.offBus.end(), [&](const Faults::OffBus& o) {
            // The end is exclusive: after 10 s for 5 s means off at 10 s and back at 15 s. The id
            // compared is the device's present one.
            return o.id == dev.userId() && now >= o.after && now < o.after + o.length;
        });
}

SimTime DeviceBus::byteTime() const {
    if (options_.baud <= 0)
        return SimTime{0};
    // Half the rate is added to round to the nearest microsecond: at 9600 baud a byte takes
    // 1041.67, stored as 1042.
    return SimTime{(1'000'000LL * kBitsPerByte + options_.baud / 2) / options_.baud};
}

Device* DeviceBus::findDevice(int userId) {
    // If two devices share an id, the first one made is found.
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const Device& d) { return d.userId() == userId; });
    return it == devices_.end() ? nullptr : &*it;
}

void DeviceBus::emitTrace(SimTime at, TraceDirection dir,
                          std::span<const std::uint8_t> bytes) const {
    if (trace_)
        trace_(at, dir, bytes);
}

void DeviceBus::receive(std::span<const std::uint8_t> bytes, SimTime now) {
    assembler_.append(bytes);
    while (auto item = assembler_.next()) {
        if (item->kind == RequestAssembler::Item::Skipped) {
            emitTrace(now, TraceDirection::Skipped, item->bytes);
            continue;
        }
        emitTrace(now, TraceDirection::Received, item->bytes);
        handleFrame(item->bytes, now);
    }
}

void DeviceBus::handleFrame(std::span<const std::uint8_t> frame, SimTime now) {
    const Request req = ParseRequest(frame);
    // Brought up to date before the request is applied, so a read reports the preset recalled by
    // now.
    recallLivelyPresets(now);
    if (req.kind == protocol::kKindWrite && options_.faults.ignoreWrites)
        return;
    const bool broadcast = req.deviceId == protocol::kBroadcastId;
    // Every device decides on the id it has before this frame, so an id change by this very
    // frame only counts from the next one on.
    std::vector<Device*> addressed;
    for (auto& dev : devices_)
        if ((broadcast || dev.wireId() == req.deviceId) && !offBus(dev, now))
            addressed.push_back(&dev);

    // An unpaced bus skips the processing delay but still adds the fault's extra delay.
    const SimTime ready = now + (options_.baud > 0 ? options_.processingDelay : SimTime{0}) +
                          options_.faults.extraDelay;
    for (Device* dev : addressed) {
        const auto wireId = static_cast<std::uint8_t>(dev->wireId());
        // Applied before the checks below, so broadcasts and requests to a silent bus still take
        // effect.
        auto reply = ApplyRequest(*dev, req, now, options_.faults.badIdent);
        // A broadcast is never answered: the devices would all talk at once.
        if (!reply || broadcast || options_.faults.silent)
            continue;
        queueReply(
            protocol::BuildReplyFrame(wireId, req.index, req.command, req.subIndex, reply->bytes),
            ready);
    }
}

void DeviceBus::queueReply(std::vector<std::uint8_t> frame, SimTime ready) {
    // Dropped replies are counted too. With dropEvery and corruptEvery both 3, reply 3 is dropped
    // and never reaches the corruption step.
    const long long n = ++replyCount_;
    const Faults& f = options_.faults;
    if (hits(f.dropEvery, n))
        return;
    if (hits(f.noiseEvery, n)) {
        // Never the header byte, so the noise cannot pass for the start of a frame.
        std::uniform_int_distribution<int> count(1, 8), value(0, 0xFF);
        std::vector<std::uint8_t> noise(static_cast<std::size_t>(count(noise_)));
        for (auto& b : noise) {
            do
                b = static_cast<std::uint8_t>(value(noise_));
            while (b == protocol::kHeaderByte);
        }
        queueBytes(std::move(noise), TraceDirection::Noise, ready);
    }
    // Inverting all bits guarantees a value other than the end byte. This must precede the cut,
    // while the last byte still is the end byte.
    if (hits(f.corruptEvery, n))
        frame.back() = static_cast<std::uint8_t>(~protocol::kEndByte);
    // cutId is a user id and the frame carries the wire id, one lower: cutId 5 matches wire id 4.
    if (f.cutId > 0 && frame[protocol::kOffDeviceId] == f.cutId - 1)
        frame.resize(frame.size() / 2);
    queueBytes(std::move(frame), TraceDirection::Sent, ready);
}

void DeviceBus::queueBytes(std::vector<std::uint8_t> bytes, TraceDirection dir, SimTime ready) {
    // The code below and nextFrameDue take the last due time, so an empty entry must not enter the
    // queue.
    if (bytes.empty())
        return;
    Outgoing out;
    out.dir = dir;
    out.due.reserve(bytes.size());
    // One transmitter: a reply waits until the one before it has left the line.
    const SimTime start = std::max(ready, lineFreeAt_);
    const SimTime step = byteTime();
    // A byte is due once it has fully arrived, hence k + 1. Ten bytes ready at 5000 on an idle
    // line at 1042 each are due from 6042 to 15420, and the next reply starts at 15420.
    for (std::size_t k = 0; k < bytes.size(); ++k)
        out.due.push_back(start + step * static_cast<long long>(k + 1));
    lineFreeAt_ = out.due.back();
    out.bytes = std::move(bytes);
    queue_.push_back(std::move(out));
}

std::vector<std::uint8_t> DeviceBus::takeDue(SimTime now) {
    std::vector<std::uint8_t> ready;
    while (!queue_.empty()) {
        Outgoing& out = queue_.front();
        while (out.sent < out.bytes.size() && out.due[out.sent] <= now)
            ready.push_back(out.bytes[out.sent++]);
        // A partly sent entry stays in front with its position in sent. It is traced once, when
        // its last byte is taken.
        if (out.sent < out.bytes.size())
            break;
        emitTrace(now, out.dir, out.bytes);
        queue_.pop_front();
    }
    return ready;
}

std::optional<SimTime> DeviceBus::nextDue() const {
    if (queue_.empty())
        return std::nullopt;
    const Outgoing& out = queue_.front();
    // sent is in range here: takeDue removes finished entries and queueBytes adds no empty ones.
    return out.due[out.sent];
}

std::optional<SimTime> DeviceBus::nextFrameDue() const {
    if (queue_.empty())
        return std::nullopt;
    return queue_.front().due.back();
}

} // namespace device
