/*
 * A signal only sets a flag; waits are cut into slices that look at it in between, so a command
 * leaves a pause early and ends in its own way.
 */
#include "interrupt.h"

#include <QElapsedTimer>

#include <algorithm>
#include <csignal>

namespace ctl {

namespace {

// How soon a wait notices an interruption.
constexpr int kSliceMs = 50;

// Nothing here clears it, so after one signal every later wait returns at once.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) {
    gInterrupted = 1;
}

} // namespace

void CatchInterrupts() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool Interrupted() {
    return gInterrupted != 0;
}

void Pause(session::DeviceSession& c, int ms) {
    QElapsedTimer since;
    since.start();
    PauseSince(c, since, ms);
}

void PauseSince(session::DeviceSession& c, const QElapsedTimer& since, int ms) {
    // A wait of 120 ms runs as about 50, 50 and 20. Time already spent on `since` counts, so a
    // deadline that has passed waits for nothing.
    for (qint64 left = ms - since.elapsed(); left > 0 && !Interrupted();
         left = ms - since.elapsed())
        c.wait(static_cast<int>(std::min<qint64>(left, kSliceMs)));
}

} // namespace ctl
