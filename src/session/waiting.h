#pragma once

#include "session/device_session.h"

#include <QObject>
#include <QTimer>

#include <coroutine>
#include <utility>

namespace session {

// One wait of a sequence: for the reply to a request, for a time, or for a tick of one of the
// named timers. It lives in the sequence's frame while the sequence waits; the session resumes
// the sequence through it, and forgets it when it goes. Connect and Disconnect end every wait
// of the old link: the sequence goes on, told Ended, from the event loop.
class DeviceSession::Waiting {
public:
    enum class Kind { Ask, Pause, Tick };

    // The reply to `request`, within `ms` of the end of the request on the line.
    Waiting(DeviceSession& s, protocol::Request request, Expect expect, int ms)
        : s_(s), kind_(Kind::Ask), generation_(s.generation()), request_(std::move(request)),
          expect_(expect), ms_(ms) {}
    // `ms` of time.
    Waiting(DeviceSession& s, int ms)
        : s_(s), kind_(Kind::Pause), generation_(s.generation()), ms_(ms) {}
    // The next tick of `timer`, `ms` from now: the timer's handler resumes the sequence.
    Waiting(DeviceSession& s, QTimer* timer, int ms)
        : s_(s), kind_(Kind::Tick), generation_(s.generation()), ms_(ms), named_(timer) {}
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() { s_.forget(this); }

    bool await_ready() {
        if (!s_.stillCurrent(generation_)) {
            answer_.outcome = Outcome::Ended;
            return true;
        }
        if (kind_ == Kind::Ask && (!s_.Link.LinkOpen || s_.portLost())) {
            answer_.outcome = Outcome::PortLost;
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> h) {
        handle_ = h;
        s_.waits_.push_back(this);
        if (s_.waitBegun_)
            s_.waitBegun_(kind_ == Kind::Ask, ms_);
        switch (kind_) {
        case Kind::Ask:
            s_.enqueue(this);
            break;
        case Kind::Pause:
            start(ms_, Outcome::Answered);
            break;
        case Kind::Tick:
            named_->setSingleShot(true);
            named_->start(ms_);
            break;
        }
    }
    Answer await_resume() { return std::move(answer_); }

    // The wait's own timer: it goes with the wait, so that nothing of a sequence let go is
    // left behind on the event loop. It may go while it resumes the sequence, as an object
    // may in its own slot.
    void start(int ms, Outcome outcome) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this, outcome] { s_.resolve(this, outcome); });
        timer_.start(ms > 0 ? ms : 0);
    }

private:
    friend class DeviceSession;

    DeviceSession& s_;
    Kind kind_;
    LinkGenerations::Generation generation_;
    protocol::Request request_;
    Expect expect_;
    int ms_ = 0;              // the reply's time, the pause, or the tick's interval
    QTimer* named_ = nullptr; // the named timer a tick waits on
    Answer answer_;
    std::coroutine_handle<> handle_;
    bool resolved_ = false;
    QTimer timer_;
    QObject guard_; // the wait's calls from the event loop answer to it, and go with it
};

// ---- the sequences under way ----------------------------------------------------------------

struct DeviceSession::Running {
    virtual ~Running() = default;
    virtual void start() = 0;
    bool client = false;
};

template <class R> struct DeviceSession::RunningTask final : DeviceSession::Running {
    DeviceSession* session = nullptr;
    Task<R> task;
    std::function<void(R)> done;

    void start() override {
        task.start([this](R result) {
            // The sequence and its frame go before its caller hears of it: the caller may
            // start the next one at once.
            std::function<void(R)> told = std::move(done);
            DeviceSession* s = session;
            s->ended(this);
            if (told)
                told(std::move(result));
        });
    }
};

template <class R> void DeviceSession::runClient(Task<Result<R>> task, Done<R> done) {
    auto r = std::make_unique<RunningTask<Result<R>>>();
    r->session = this;
    r->client = true;
    r->task = std::move(task);
    r->done = [done = std::move(done)](Result<R> result) {
        if (done)
            done(result);
    };
    clientQueue_.push_back(std::move(r));
    next();
}

} // namespace session
