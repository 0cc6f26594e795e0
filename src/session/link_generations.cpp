#include "session/link_generations.h"

namespace session {

LinkGenerations::Busy::Busy(Busy&& other) noexcept
    : session_(other.session_), ticket_(other.ticket_), generation_(other.generation_) {
    other.ticket_ = 0;
}

LinkGenerations::Busy::~Busy() {
    // A guard of an older generation no longer holds anything: the session may already
    // belong to an operation of the new link.
    if (ticket_ != 0 && session_->holder_ == ticket_)
        session_->holder_ = 0;
}

bool LinkGenerations::Busy::stillCurrent() const {
    return ticket_ != 0 && session_->holder_ == ticket_ && session_->stillCurrent(generation_);
}

LinkGenerations::Generation LinkGenerations::renew() {
    holder_ = 0;
    return ++generation_;
}

LinkGenerations::Busy LinkGenerations::tryBusy() {
    if (holder_ != 0)
        return Busy(this, 0, generation_);
    holder_ = ++lastTicket_;
    return Busy(this, holder_, generation_);
}

} // namespace session
