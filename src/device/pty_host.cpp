#include "device/pty_host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace device {

namespace {

// After the master reports a hang-up (which holding the slave open should prevent), wait
// this long before looking again instead of spinning on the condition.
constexpr auto kHangupBackoff = std::chrono::milliseconds(50);

void setFlags(int fd) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

timespec toTimespec(SimTime d) {
    const auto us = std::max<long long>(0, d.count());
    return timespec{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
}

} // namespace

PtyHost::PtyHost(DeviceBus& bus) : bus_(bus) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

PtyHost::~PtyHost() {
    stop();
    closePty();
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
}

bool PtyHost::open(std::string& error) {
    closePty();
    if (wakeRead_ < 0) {
        error = "cannot create the wake-up pipe";
        return false;
    }
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    setFlags(master_);
    setFlags(slave_);
    char name[PATH_MAX];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        closePty();
        return false;
    }
    slavePath_ = name;
    origin_ = std::chrono::steady_clock::now();
    hungUp_ = false;
    return true;
}

void PtyHost::closePty() {
    closeFd(master_);
    closeFd(slave_);
}

void PtyHost::watch(int fd, std::function<WatchResult()> onReadable) {
    watches_.push_back({fd, std::move(onReadable)});
}

SimTime PtyHost::now() const {
    return std::chrono::duration_cast<SimTime>(std::chrono::steady_clock::now() - origin_);
}

void PtyHost::readMaster(SimTime at) {
    std::uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            bus_.receive(std::span(buf, static_cast<std::size_t>(n)), at);
        // A short read took everything there was: asking again would only hear EAGAIN, and
        // what comes later wakes the poll. EIO: no slave open, handled by the caller's
        // back-off.
        if (n < static_cast<ssize_t>(sizeof buf))
            return;
    }
}

void PtyHost::flushOutput() {
    while (!pendingOut_.empty()) {
        const ssize_t n = ::write(master_, pendingOut_.data(), pendingOut_.size());
        if (n <= 0)
            return; // the line is full; poll says when it drains
        pendingOut_.erase(pendingOut_.begin(), pendingOut_.begin() + n);
    }
}

void PtyHost::serve() {
    if (master_ < 0)
        return;
    const bool hangs = hangupAfter_.has_value();
    const SimTime hangupAt = hangs ? std::chrono::duration_cast<SimTime>(*hangupAfter_) : SimTime{};
    bool backingOff = false;
    std::vector<pollfd> fds;
    for (;;) {
        SimTime t = now();
        if (hangs && t >= hangupAt) {
            closePty();
            hungUp_ = true;
            return;
        }
        const auto due = bus_.takeDue(t);
        pendingOut_.insert(pendingOut_.end(), due.begin(), due.end());
        flushOutput();

        std::optional<SimTime> wakeAt;
        auto earliest = [&](SimTime at) { wakeAt = wakeAt ? std::min(*wakeAt, at) : at; };
        // The client holds the complete frame exactly when it would have at the line's rate,
        // as it does through an adapter that passes bytes on in chunks, and the loop wakes
        // once a reply instead of once a byte.
        if (auto next = bus_.nextFrameDue(); next && pendingOut_.empty())
            earliest(*next);
        if (hangs)
            earliest(hangupAt);
        if (backingOff)
            earliest(t + kHangupBackoff);

        fds.clear();
        short masterEvents = backingOff ? 0 : POLLIN;
        if (!pendingOut_.empty())
            masterEvents |= POLLOUT;
        fds.push_back({masterEvents ? master_ : -1, masterEvents, 0});
        fds.push_back({wakeRead_, POLLIN, 0});
        for (const auto& w : watches_)
            fds.push_back({w.fd, POLLIN, 0});

        timespec ts{};
        if (wakeAt)
            ts = toTimespec(*wakeAt - t);
        const int rc = ::ppoll(fds.data(), fds.size(), wakeAt ? &ts : nullptr, nullptr);
        ++wakeups_;
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents & POLLIN)
            return; // stop() asked
        for (std::size_t i = 0; i < watches_.size(); ++i) {
            if (watches_[i].fd < 0 || !(fds[2 + i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const WatchResult r = watches_[i].onReadable();
            if (r == WatchResult::Stop)
                return;
            if (r == WatchResult::Forget)
                watches_[i].fd = -1; // poll skips negative descriptors
        }
        backingOff = false;
        const short got = fds[0].revents;
        if (got & POLLIN)
            readMaster(now());
        else if (got & (POLLHUP | POLLERR))
            backingOff = true;
    }
}

void PtyHost::start() {
    if (thread_.joinable() || master_ < 0)
        return;
    // A stop() left over from an earlier run must not end this one at once.
    std::uint8_t drain[64];
    while (::read(wakeRead_, drain, sizeof drain) > 0) {
    }
    thread_ = std::thread([this] {
        // Named so that a look at the program's threads (top -H, bench_idle) tells the
        // emulated unit's work from the window's.
        pthread_setname_np(pthread_self(), "emulator");
        serve();
    });
}

void PtyHost::stop() {
    if (wakeWrite_ >= 0) {
        const std::uint8_t b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &b, 1);
    }
    if (thread_.joinable())
        thread_.join();
}

} // namespace device
