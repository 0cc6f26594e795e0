// dspsim: emulated loudspeaker processors behind a pseudo-terminal, for tests, demos and
// trying the program without hardware.

#include "device/device_bus.h"
#include "device/pty_host.h"
#include "device/sim_options.h"
#include "device/trace.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a link that is ours may be replaced or removed; anything else at that path is the
// user's file.
bool isSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A pipe's end of file means whoever started us has gone. A terminal, /dev/null (what a
// script's background job gets) or a file says nothing of the kind, so those are not read.
bool stdinIsPipe() {
    struct stat st {};
    return ::fstat(STDIN_FILENO, &st) == 0 && S_ISFIFO(st.st_mode);
}

bool linkPointsTo(const std::string& link, const std::string& target) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target;
}

int serve(const device::SimOptions& opt) {
    // Signals arrive as readable data on a descriptor, so the serve loop ends cleanly
    // (and removes the link) instead of dying inside a handler.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int sigFd = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);

    device::DeviceBus bus(opt.bus);
    device::PtyHost host(bus);
    std::string error;
    if (!host.open(error)) {
        std::cerr << "dspsim: " << error << '\n';
        return 1;
    }

    std::FILE* trace = nullptr;
    if (opt.trace) {
        trace = std::fopen(opt.trace->c_str(), "w");
        if (!trace) {
            std::cerr << "dspsim: cannot write " << *opt.trace << ": " << std::strerror(errno)
                      << '\n';
            return 1;
        }
        bus.setTrace([trace](device::SimTime at, device::TraceDirection dir,
                             std::span<const std::uint8_t> bytes) {
            // Flushed per line: whoever watches the trace sees a frame when it happens.
            std::fprintf(trace, "%s\n", device::FormatTraceLine(at, dir, bytes).c_str());
            std::fflush(trace);
        });
    }

    if (opt.link) {
        if (isSymlink(*opt.link))
            ::unlink(opt.link->c_str());
        if (::symlink(host.slavePath().c_str(), opt.link->c_str()) != 0) {
            std::cerr << "dspsim: cannot create link " << *opt.link << ": " << std::strerror(errno)
                      << '\n';
            if (trace)
                std::fclose(trace);
            return 1;
        }
    }

    std::cout << host.slavePath() << std::endl;

    host.setHangupAfter(opt.hangupAfter);
    using Watch = device::PtyHost::WatchResult;
    if (stdinIsPipe()) {
        host.watch(STDIN_FILENO, [] {
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
                return Watch::Keep;
            if (n == 0)
                return Watch::Stop;
            return Watch::Forget; // a failing pipe: the signals still end us
        });
    }
    if (sigFd >= 0)
        host.watch(sigFd, [] { return Watch::Stop; });
    host.serve();

    if (opt.link && linkPointsTo(*opt.link, host.slavePath()))
        ::unlink(opt.link->c_str());
    if (trace)
        std::fclose(trace);
    if (sigFd >= 0)
        ::close(sigFd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const device::SimParse parsed = device::ParseSimOptions(argc, argv);
    if (parsed.help) {
        std::cout << device::SimHelpText();
        return 0;
    }
    if (!parsed.options) {
        std::cerr << "dspsim: " << parsed.error << '\n';
        return 2;
    }
    return serve(*parsed.options);
}
