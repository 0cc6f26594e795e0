#pragma once

#include "session/device_session.h"

#include <QEventLoop>

namespace session {

// The reply a request waits for, while it waits.
struct DeviceSession::Awaited {
    protocol::Request request;
    // A frame that is not the reply ends the wait (a client's request); otherwise it is
    // dispatched as any reply and the wait goes on.
    bool strayEnds = false;
    // A probe: any meter reply of the id counts, whatever its length.
    bool probe = false;
    Exchange result;
    bool done = false;
    QEventLoop* loop = nullptr;

    // A complete frame arrived: whether the wait takes it (it is then not dispatched).
    bool take(const protocol::Assembly& a, const protocol::DispatchEntry* e, const Frame& frame) {
        const bool ours = a.dispatch && e && a.header.command == request.command &&
                          frame[protocol::kOffDeviceId] == request.deviceId;
        if (probe) {
            if (ours)
                finish(Exchange::Outcome::Answered, frame);
            return false; // the meter reply is shown all the same
        }
        // The command line takes its own length only; the window takes what its handler
        // would, which for the device-wide data is 48 bytes or more.
        const bool whole = ours && (strayEnds ? a.header.length == e->payloadLength
                                              : protocol::LongEnoughFor(*e, frame));
        if (whole && a.header.index == request.index) {
            finish(Exchange::Outcome::Answered, frame);
            return true;
        }
        if (strayEnds) {
            finish(Exchange::Outcome::Stray, frame);
            return true;
        }
        return false;
    }
    // The link the request went out on is gone.
    void abandon() { finish(Exchange::Outcome::PortLost, {}); }

private:
    void finish(Exchange::Outcome outcome, const Frame& frame) {
        if (done)
            return;
        result.outcome = outcome;
        result.frame = frame;
        done = true;
        if (loop)
            loop->quit();
    }
};

} // namespace session
