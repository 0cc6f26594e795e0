/*
 * Signal handlers that only set a flag, which other code polls through Interrupted().
 */
#include "interrupt.h"

#include <csignal>

namespace ctl {

namespace {

// Nothing resets it: once set, it stays set until the process ends.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) {
    gInterrupted = 1;
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restartable system calls resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

void CatchInterrupts() {
    Handle(SIGINT, OnInterrupt);
    Handle(SIGTERM, OnInterrupt);
}

void DefaultInterrupts() {
    Handle(SIGINT, SIG_DFL);
}

bool Interrupted() {
    return gInterrupted != 0;
}

} // namespace ctl
