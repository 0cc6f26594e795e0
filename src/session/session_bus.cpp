// The bus: one frame at a time, none while a reply is due, the replies matched to the one
// request outstanding; the waits of the sequences, and the sequences under way.
#include "session/device_session.h"

#include "session/waiting.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace session {

// ---- the sequences under way ----------------------------------------------------------------

void DeviceSession::launch(std::unique_ptr<Running> r) {
    Running* raw = r.get();
    sequences_.push_back(std::move(r));
    raw->start();
}

void DeviceSession::ended(Running* r) {
    const bool client = r->client;
    const auto it = std::find_if(sequences_.begin(), sequences_.end(),
                                 [r](const std::unique_ptr<Running>& p) { return p.get() == r; });
    if (it != sequences_.end())
        sequences_.erase(it);
    if (client) {
        clientRunning_ = false;
        if (running_ == Operation::Client)
            FinishTransfer();
        // The next one from the event loop: a caller's chain of operations does not grow the
        // stack.
        QTimer::singleShot(0, this, &DeviceSession::next);
    }
}

void DeviceSession::runWindow(Operation, Task<Nothing> task) {
    auto r = std::make_unique<RunningTask<Nothing>>();
    r->session = this;
    r->task = std::move(task);
    launch(std::move(r));
}

// A client's next operation, once the one before it and any operation of the window's are over.
void DeviceSession::next() {
    if (clientRunning_ || clientQueue_.empty() || busy())
        return;
    std::unique_ptr<Running> r = std::move(clientQueue_.front());
    clientQueue_.pop_front();
    clientRunning_ = true;
    BeginTransfer(Operation::Client);
    launch(std::move(r));
}

void DeviceSession::cancel() {
    cancelled_ = true;
}

// ---- waits ---------------------------------------------------------------------------------

DeviceSession::Waiting DeviceSession::ask(const protocol::Request& request, Expect expect,
                                          int timeoutMs) {
    return Waiting(*this, request, expect, timeoutMs);
}

DeviceSession::Waiting DeviceSession::pause(int ms) {
    return Waiting(*this, ms);
}

DeviceSession::Waiting DeviceSession::pauseAfterFrame(int ms) {
    return Waiting(*this, msUntilLineFree() + ms);
}

DeviceSession::Waiting DeviceSession::tick(QTimer* timer, int ms) {
    return Waiting(*this, timer, ms);
}

void DeviceSession::ticked(QTimer* timer) {
    timer->stop();
    const auto it = std::find_if(waits_.begin(), waits_.end(), [timer](Waiting* w) {
        return w->kind_ == Waiting::Kind::Tick && w->named_ == timer;
    });
    if (it != waits_.end())
        resolve(*it, Outcome::Answered);
}

void DeviceSession::enqueue(Waiting* w) {
    queued_.push_back(w);
    kickBus();
}

void DeviceSession::forget(Waiting* w) {
    waits_.erase(std::remove(waits_.begin(), waits_.end(), w), waits_.end());
    queued_.erase(std::remove(queued_.begin(), queued_.end(), w), queued_.end());
    if (outstanding_ == w) {
        // Its reply may still come; it is dispatched as any other. The bus is free once
        // the event loop has run.
        outstanding_ = nullptr;
        QTimer::singleShot(0, this, &DeviceSession::kickBus);
    }
}

bool DeviceSession::busFree() const {
    return outstanding_ == nullptr && !pumpReplyDue_ && !pollAsked_;
}

// The first request waiting goes out once nothing is due on the bus. A write is done when
// it has gone; a read waits for its reply, counted from the end of the request on the line.
void DeviceSession::kickBus() {
    while (busFree() && !queued_.empty()) {
        Waiting* w = queued_.front();
        queued_.pop_front();
        if (!Link.LinkOpen || portLost()) {
            QTimer::singleShot(0, &w->guard_, [this, w] { resolve(w, Outcome::PortLost); });
            continue;
        }
        // A client hears only its own reply; the window's replies are taken as they come.
        if (role_ == Role::Client)
            RxBytes.clear();
        send(w->request_);
        w->answer_.sentEnd = lineFreeAt_;
        if (w->request_.kind != protocol::kKindRead) {
            QTimer::singleShot(0, &w->guard_, [this, w] { resolve(w, Outcome::Answered); });
            continue;
        }
        outstanding_ = w;
        w->start(msUntilLineFree() + std::max(1, w->ms_), Outcome::Lost);
        return;
    }
}

void DeviceSession::resolve(Waiting* w, Outcome outcome, protocol::Frame frame) {
    if (w->resolved_)
        return;
    w->resolved_ = true;
    w->answer_.outcome = outcome;
    w->answer_.frame = std::move(frame);
    waits_.erase(std::remove(waits_.begin(), waits_.end(), w), waits_.end());
    queued_.erase(std::remove(queued_.begin(), queued_.end(), w), queued_.end());
    if (outstanding_ == w)
        outstanding_ = nullptr;
    // The sequence goes on now; the wait goes with its expression.
    const std::coroutine_handle<> h = w->handle_;
    h.resume();
}

// The request outstanding gets no reply: its sequence goes on from the event loop, never
// inside the call that closed the link (the window going away, say).
void DeviceSession::abandonOutstanding(Outcome outcome) {
    Waiting* w = std::exchange(outstanding_, nullptr);
    if (!w)
        return;
    QTimer::singleShot(0, &w->guard_, [this, w, outcome] { resolve(w, outcome); });
}

// Connect and Disconnect: nothing of the old link is awaited any more. Each wait goes on
// from the event loop, told Ended, so that no sequence is resumed inside the call that ended
// it.
void DeviceSession::endWaits() {
    queued_.clear();
    outstanding_ = nullptr;
    pumpReplyDue_ = false;
    // A polled unit's reply is no one's any more; its silence counts against it no more.
    pollAsked_.reset();
    pollTimer_->stop();
    for (Waiting* w : waits_) {
        if (w->resolved_)
            continue;
        QTimer::singleShot(0, &w->guard_, [this, w] { resolve(w, Outcome::Ended); });
    }
}

// A complete frame: whether the request outstanding takes it (it is then not dispatched,
// unless it only proved an id present).
bool DeviceSession::takeByAwaited(const protocol::Assembly& a, const protocol::DispatchEntry* e,
                                  const protocol::Frame& frame) {
    Waiting* w = outstanding_;
    if (!w)
        return false;
    const protocol::Request& r = w->request_;
    const Expect& x = w->expect_;
    const bool sameCommand = a.dispatch && e && a.header.command == r.command;
    const bool ours = sameCommand && frame[protocol::kOffDeviceId] == r.deviceId;
    if (x.probe) {
        if (ours)
            resolve(w, Outcome::Answered, frame);
        return false; // the meter reply is shown all the same
    }
    const bool whole = sameCommand && (x.exactLength ? a.header.length == e->payloadLength
                                                     : protocol::LongEnoughFor(*e, frame));
    if (ours && whole && (x.anyIndex || a.header.index == r.index)) {
        resolve(w, Outcome::Answered, frame);
        return true;
    }
    // A frame of the command awaited that is not the reply: another unit's, another index,
    // spoilt in its length. A shorter one is dropped as any would be.
    if (x.strayEnds || (x.sameCommandStrays && sameCommand && protocol::LongEnoughFor(*e, frame))) {
        resolve(w, Outcome::Stray, frame);
        return true;
    }
    return false;
}

// A read awaited by itself, asked again as the policy says.
Task<DeviceSession::Answer> DeviceSession::exchangeTask(protocol::Request request, Policy policy,
                                                        int timeoutMs) {
    Answer a;
    Expect x;
    x.strayEnds = policy.strayEnds;
    x.exactLength = policy.strayEnds;
    x.anyIndex = !policy.strayEnds && request.command == protocol::CmdGroup;
    for (int attempt = 0; attempt < std::max(1, policy.attempts); ++attempt) {
        a = co_await ask(request, x, timeoutMs);
        if (a.outcome == Outcome::Answered || a.outcome == Outcome::PortLost ||
            a.outcome == Outcome::Ended)
            break;
    }
    co_return a;
}

Failure DeviceSession::failure(const Answer& a, std::uint8_t id, const QString& what) const {
    Failure f;
    f.outcome = a.outcome;
    f.what = what;
    f.id = id;
    if (a.outcome == Outcome::Stray && a.frame.size() >= protocol::kHeadSize) {
        FrameHead h;
        h.deviceId = a.frame[protocol::kOffDeviceId];
        h.kind = a.frame[protocol::kOffKind];
        h.index = a.frame[protocol::kOffIndex];
        h.command = a.frame[protocol::kOffCommand];
        h.subIndex = a.frame[protocol::kOffSubIndex];
        h.length = static_cast<std::uint16_t>(protocol::DeclaredLength(a.frame));
        f.stray = h;
    }
    return f;
}

// A write of a client, or of a test that stands in for the device's other users: it goes
// when the bus is free.
void DeviceSession::post(const protocol::Request& request) {
    if (!Link.LinkOpen || portLost())
        return;
    if (busFree() && queued_.empty()) {
        send(request);
        return;
    }
    // Behind what waits already, sent by a sequence of its own.
    struct Post {
        static Task<Nothing> run(DeviceSession* s, protocol::Request r) {
            co_await s->ask(r, {}, 0);
            co_return Nothing{};
        }
    };
    runWindow(Operation::None, Post::run(this, request));
}

} // namespace session
