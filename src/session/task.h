#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// A sequence of frames written as one function that never blocks the thread. It runs until it
// waits (co_await) for a reply, a time or another sequence, and goes on from the event loop
// when that comes: a state machine whose states are its waits, written in the order the
// frames go. Nothing here spins an event loop.
namespace session {

// What a sequence that gives nothing back gives back.
struct Nothing {};

template <class T> class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        std::optional<T> value;
        // The sequence that awaits this one, resumed when it ends; or, for a sequence
        // started on its own, who is told its result.
        std::coroutine_handle<> continuation;
        std::function<void(T)> done;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        // Nothing runs until the sequence is started or awaited.
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                promise_type& p = h.promise();
                if (p.continuation)
                    return p.continuation;
                if (p.done) {
                    // Told last: whoever is told may let the task go, frame and all. The
                    // result is moved into the call's argument before that.
                    std::function<void(T)> done = std::move(p.done);
                    done(std::move(*p.value));
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        template <class V> void return_value(V&& v) { value.emplace(std::forward<V>(v)); }
        // The sequences report failures as values; an exception here is a bug.
        void unhandled_exception() noexcept { std::terminate(); }
    };

    Task() = default;
    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    explicit operator bool() const { return static_cast<bool>(h_); }
    bool finished() const { return h_ && h_.done(); }

    // Runs the sequence on its own until its first wait; `done` hears its result. The task
    // must live until then; it may be let go from inside `done`.
    void start(std::function<void(T)> done) {
        h_.promise().done = std::move(done);
        h_.resume();
    }

    // Awaited by another sequence: runs it, and goes on with its result.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        h_.promise().continuation = caller;
        return h_;
    }
    T await_resume() { return std::move(*h_.promise().value); }

private:
    explicit Task(Handle h) : h_(h) {}
    void reset() {
        // A sequence let go while it waits ends there: each of its waits forgets it as it
        // goes with the frame.
        if (h_)
            h_.destroy();
        h_ = {};
    }
    Handle h_;
};

} // namespace session
