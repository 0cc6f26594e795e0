#pragma once

#include <cstdint>

namespace session {

// The link's generations and the guard of its one busy operation: what keeps the operations
// that wait on the device apart. An operation that sends a
// request and waits for its reply, or paces frames with a timer, holds the session busy for
// as long as it runs; a second one is refused. Connect and every Disconnect start a new
// generation of the link: whatever the old generation was waiting for will not come, so an
// operation that resumes after a wait asks stillCurrent() before it sends anything.
class LinkGenerations {
public:
    using Generation = std::uint64_t;

    // Held by a running operation; releases the session when it goes. A guard that was
    // refused (the session was busy) converts to false and holds nothing.
    class Busy {
    public:
        Busy(Busy&& other) noexcept;
        Busy& operator=(Busy&&) = delete;
        Busy(const Busy&) = delete;
        ~Busy();

        explicit operator bool() const { return ticket_ != 0; }
        // The link is still the one the operation started on.
        bool stillCurrent() const;

    private:
        friend class LinkGenerations;
        Busy(LinkGenerations* session, std::uint64_t ticket, Generation generation)
            : session_(session), ticket_(ticket), generation_(generation) {}
        LinkGenerations* session_;
        std::uint64_t ticket_;
        Generation generation_;
    };

    Generation generation() const { return generation_; }
    bool stillCurrent(Generation g) const { return g == generation_; }

    // Connect, Disconnect, the watchdog and a lost device: a new generation begins, and the
    // operation of the old one no longer holds the session.
    Generation renew();

    bool busy() const { return holder_ != 0; }
    // The session for one operation, or a refused guard while another runs.
    [[nodiscard]] Busy tryBusy();

private:
    Generation generation_ = 1;
    std::uint64_t holder_ = 0; // ticket of the running operation, 0 when idle
    std::uint64_t lastTicket_ = 0;
};

} // namespace session
