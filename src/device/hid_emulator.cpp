/*
 * Turns output reports into bytes for a simulated bus, and the bus's replies back into input
 * reports. A write either feeds a short frame at once or gathers a long one over several calls,
 * then hands it to the bus and queues whatever replies are due. Reading does that last step itself
 * too, so replies falling due later need no thread of their own. The private helpers take no lock,
 * because their callers already hold it.
 */
#include "device/hid_emulator.h"

#include "protocol/frame.h"

#include <algorithm>

namespace device {

namespace {

// Baud 0 means no pacing: a reply is due once its request is complete, save for a fault's delay.
BusOptions Unpaced(BusOptions options) {
    options.baud = 0;
    return options;
}

bool StartsFrame(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= protocol::kHeadSize && bytes[0] == protocol::kHeaderByte &&
           bytes[1] == protocol::kHeaderByte && bytes[2] == protocol::kHeaderByte;
}

} // namespace

HidEmulator::HidEmulator(BusOptions options)
    : bus_(Unpaced(std::move(options))), start_(std::chrono::steady_clock::now()) {}

SimTime HidEmulator::now() const {
    return std::chrono::duration_cast<SimTime>(std::chrono::steady_clock::now() - start_);
}

bool HidEmulator::write(std::span<const std::uint8_t> report) {
    if (report.size() != protocol::kHidOutputReport || report[0] != 0)
        return false;
    const auto data = report.subspan(1);
    std::lock_guard lock(mutex_);

    // Compared once only: a report that differs is no copy and goes on to be handled as a new one.
    if (repeated_) {
        const bool repeat = std::equal(data.begin(), data.end(), repeated_->begin());
        repeated_.reset();
        if (repeat)
            return true;
    }
    if (!collecting_.empty()) {
        // The last report may carry padding past the frame's end; the cap keeps it out.
        const std::size_t take = std::min(data.size(), collectSize_ - collecting_.size());
        collecting_.insert(collecting_.end(), data.begin(),
                           data.begin() + static_cast<std::ptrdiff_t>(take));
        if (collecting_.size() == collectSize_) {
            repeated_.emplace();
            std::copy(data.begin(), data.end(), repeated_->begin());
            // feed() gets a view of collecting_, so clearing it has to wait until feed() returns.
            feed(collecting_);
            collecting_.clear();
        }
        return true;
    }
    if (!StartsFrame(data))
        return true;
    const std::size_t length = protocol::DeclaredLength(data);
    if (length > protocol::kHidMaxPayload)
        return true;
    const std::size_t size = length + protocol::kFrameOverhead;
    if (size <= data.size()) {
        feed(data.first(size));
    } else {
        // The header of a long write: its payload follows in the next reports.
        collecting_.assign(data.begin(), data.begin() + protocol::kHeadSize);
        // Only the head is kept from this report. A non-empty collecting_ is what marks a long
        // write in progress.
        collectSize_ = size;
    }
    return true;
}

void HidEmulator::feed(std::span<const std::uint8_t> frame) {
    bus_.receive(frame, now());
    pump();
}

void HidEmulator::pump() {
    const auto due = bus_.takeDue(now());
    replyBytes_.insert(replyBytes_.end(), due.begin(), due.end());
    std::size_t at = 0;
    bool added = false;
    while (at < replyBytes_.size()) {
        const auto rest = std::span<const std::uint8_t>(replyBytes_).subspan(at);
        if (rest.size() < protocol::kHeadSize)
            break;
        if (!StartsFrame(rest)) {
            ++at; // line noise a fault put in; no interface would pass it on
            continue;
        }
        const std::size_t size = protocol::DeclaredLength(rest) + protocol::kFrameOverhead;
        if (rest.size() < size)
            break;
        for (const auto& r : protocol::ReplyReports(rest.first(size)))
            input_.push_back(r);
        at += size;
        added = true;
    }
    replyBytes_.erase(replyBytes_.begin(), replyBytes_.begin() + static_cast<std::ptrdiff_t>(at));
    if (added)
        inputReady_.notify_all();
}

std::optional<HidEmulator::InputReport> HidEmulator::read(std::chrono::milliseconds timeout,
                                                          const std::function<bool()>& open) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    // Noted on entry, so a wake() from before this call does not end it; a queued report still
    // goes out ahead of a wake.
    const unsigned wakes = wakeCount_;
    for (;;) {
        if (open && !open())
            return std::nullopt;
        // Comes before the deadline test, so even a zero timeout returns a reply that is already
        // due.
        pump();
        if (!input_.empty()) {
            const InputReport r = input_.front();
            input_.pop_front();
            return r;
        }
        if (wakeCount_ != wakes || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        // A reply held back by a fault's delay is due before the deadline: look again then.
        auto until = deadline;
        if (const auto next = bus_.nextDue())
            until = std::min(until, start_ + *next);
        inputReady_.wait_until(lock, until);
    }
}

void HidEmulator::wake() {
    {
        // Counting under the lock keeps a wake from slipping in between a reader's check and its
        // wait, where it would be lost.
        std::lock_guard lock(mutex_);
        ++wakeCount_;
    }
    inputReady_.notify_all();
}

} // namespace device
