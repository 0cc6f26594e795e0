#pragma once

// What a test sets inside a device session to stand for a situation it cannot otherwise
// reach: the state of the link, the write queue and the named timers; and what it sees there:
// the waits of the sequences. The program has no such access; the session's insides are its
// own.

#include "session/device_session.h"

#include <QTimer>

#include <functional>
#include <utility>

namespace session {

struct TestAccess {
    static LinkState& link(DeviceSession& s) { return s.Link; }
    static model::PendingBlocks& pending(DeviceSession& s) { return s.PendingBlocks; }
    // tmr_pulseframe, tmr_disconnect, tmr_hidreconnect, tmr_apply20grp, tmr_send20grp.
    static QTimer* timer(DeviceSession& s, const char* name) {
        return s.findChild<QTimer*>(QLatin1String(name));
    }
    // Told every wait of the session's sequences as it begins: a reply awaited (true) or a
    // time, and the milliseconds the sequence asked for.
    static void onWait(DeviceSession& s, std::function<void(bool reply, int ms)> seen) {
        s.waitBegun_ = std::move(seen);
    }
};

} // namespace session
