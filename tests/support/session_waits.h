#pragma once

// What the session's own tests share: waiting in the event loop, and quick paces.

#include "session/pacing.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace sessiontest {

// Waits in the event loop (never spinning) until the predicate holds or the time is up,
// looking every `stepMs`.
template <class Pred> bool WaitFor(Pred pred, int timeoutMs = 10000, int stepMs = 2) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Quick waits, with a line of 9600 baud at a fifth of its time per byte.
inline session::Pacing Fast(int storedGroupRead = 60) {
    session::Pacing p;
    p.pump = 40;
    p.storedGroupRead = storedGroupRead;
    p.storedGroupWrite = 40;
    p.nameWriteDelay = 30;
    p.groupWriteWait = 60;
    p.namesReadDelay = 20;
    p.replyTimeout = 400;
    p.wireByteMicros = 208;
    return p;
}

} // namespace sessiontest
