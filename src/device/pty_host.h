#pragma once

#include "device/device_bus.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace device {

// Puts a DeviceBus behind a pseudo-terminal: a client opens slavePath() as it would a serial
// adapter. The host keeps a descriptor of the slave open itself, so a client that closes and
// reopens the port does not leave the master side hung up.
//
// Each reply is written whole at the moment its last byte is due at the bus's rate, so the
// loop sleeps until a request comes or a reply is complete, never from byte to byte.
//
// serve() blocks; start() runs it on a thread of its own and stop() ends it promptly from any
// thread. The bus belongs to the serve loop while it runs.
class PtyHost {
public:
    explicit PtyHost(DeviceBus& bus);
    ~PtyHost();
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    // Creates the pseudo-terminal in raw mode. On failure returns false with the reason.
    bool open(std::string& error);
    const std::string& slavePath() const { return slavePath_; }

    // Like an adapter pulled out of its socket: after this long the master side is closed
    // and serving ends.
    void setHangupAfter(std::optional<std::chrono::milliseconds> after) { hangupAfter_ = after; }
    // Another descriptor for the serve loop to wait on (dspsim watches its standard input and
    // its signals this way). `onReadable` says whether to go on watching it.
    enum class WatchResult { Keep, Forget, Stop };
    void watch(int fd, std::function<WatchResult()> onReadable);

    void serve();
    void start();
    void stop();
    bool running() const { return thread_.joinable(); }
    bool hungUp() const { return hungUp_; }
    // Times the serve loop woke up; lets a test see that an idle host really sleeps.
    long long wakeups() const { return wakeups_; }

    // Milliseconds since open(), the clock the bus and its trace run on.
    SimTime now() const;

private:
    struct Watch {
        int fd;
        std::function<WatchResult()> onReadable;
    };

    void closePty();
    void readMaster(SimTime now);
    void flushOutput();

    DeviceBus& bus_;
    int master_ = -1;
    int slave_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::string slavePath_;
    std::chrono::steady_clock::time_point origin_;
    std::optional<std::chrono::milliseconds> hangupAfter_;
    std::vector<Watch> watches_;
    std::vector<std::uint8_t> pendingOut_;
    std::thread thread_;
    std::atomic<bool> hungUp_{false};
    std::atomic<long long> wakeups_{0};
};

// A bus and its pseudo-terminal in one object, as the program's demo mode runs them: start()
// opens the pseudo-terminal and serves on a thread, stop() (or destruction) ends it.
class EmulatedPort {
public:
    explicit EmulatedPort(const BusOptions& options = {}) : bus_(options), host_(bus_) {}

    bool start(std::string& error) {
        if (!host_.open(error))
            return false;
        host_.start();
        return true;
    }
    void stop() { host_.stop(); }
    const std::string& slavePath() const { return host_.slavePath(); }

private:
    DeviceBus bus_;
    PtyHost host_;
};

} // namespace device
