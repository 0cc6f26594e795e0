#pragma once

// A transport for the session's own tests: the emulator's bus of devices in this process,
// in real time. Every frame the session writes is recorded with the moment it was handed over;
// the bus's replies come back when the line would have carried them (or at once, unpaced).
// A transport may also stand for a line where nobody answers, or one that answers with frames
// of the test's own.

#include "device/device_bus.h"
#include "link/transport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace sessiontest {

// A bus of the emulator's units with these user ids, unpaced: replies as soon as they are made.
inline device::BusOptions UnpacedBus(std::vector<int> ids) {
    device::BusOptions o;
    o.ids = std::move(ids);
    o.baud = 0;
    o.processingDelay = std::chrono::milliseconds(1);
    return o;
}

class EmulatedTransport : public transport::Transport {
public:
    struct Written {
        qint64 ms; // since the transport was made
        std::vector<std::uint8_t> bytes;
    };

    // No bus: nobody answers, unless `answer` does.
    EmulatedTransport() { clock_.start(); }
    explicit EmulatedTransport(const device::BusOptions& options) : bus_(options) {
        clock_.start();
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { deliverDue(); });
    }

    // Answers each frame written with bytes of the test's own (nothing when it gives none),
    // handed over from the event loop.
    std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)> answer;

    bool open(const QString&) override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    QString errorString() const override { return {}; }
    bool linkLost() const override { return false; }

    void writeFrame(std::span<const std::uint8_t> frame) override {
        written.push_back({clock_.elapsed(), {frame.begin(), frame.end()}});
        if (answer) {
            std::vector<std::uint8_t> reply = answer(frame);
            if (!reply.empty())
                QTimer::singleShot(0, this, [this, reply] { hand(reply); });
        }
        if (!bus_)
            return;
        bus_->receive(frame, now());
        schedule();
    }

    device::DeviceBus* bus() { return bus_ ? &*bus_ : nullptr; }
    std::vector<Written> written;

private:
    device::SimTime now() const { return std::chrono::milliseconds(clock_.elapsed()); }
    void schedule() {
        const std::optional<device::SimTime> due = bus_->nextFrameDue();
        if (!due)
            return;
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(*due - now()).count();
        timer_.start(static_cast<int>(std::max<long long>(0, wait)));
    }
    void deliverDue() {
        const std::vector<std::uint8_t> due = bus_->takeDue(now());
        if (!due.empty())
            hand(due);
        schedule();
    }
    void hand(const std::vector<std::uint8_t>& bytes) {
        if (open_)
            emit bytesArrived(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size())));
    }

    std::optional<device::DeviceBus> bus_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool open_ = true;
};

} // namespace sessiontest
