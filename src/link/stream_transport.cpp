#include "link/stream_transport.h"

#include "protocol/assembly.h"

#include <utility>

namespace transport {

StreamTransport::StreamTransport(int quietMs, QObject* parent) : Transport(parent) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(quietMs);
    connect(&quiet_, &QTimer::timeout, this, &StreamTransport::handOver);
}

// A whole frame is handed over at once; so is what cannot be the start of one, which the
// assembly drops. Anything else waits for the rest of its frame, or for the line to be
// quiet.
void StreamTransport::received(const QByteArray& bytes) {
    pending_ += bytes;
    if (pending_.isEmpty())
        return;
    const std::span<const std::uint8_t> all(
        reinterpret_cast<const std::uint8_t*>(pending_.constData()),
        static_cast<std::size_t>(pending_.size()));
    if (protocol::AssembleReply(all).status != protocol::Assembly::Incomplete) {
        handOver();
        return;
    }
    quiet_.start();
}

void StreamTransport::handOver() {
    quiet_.stop();
    if (linkLost() || pending_.isEmpty())
        return;
    const QByteArray bytes = std::exchange(pending_, {});
    emit bytesArrived(bytes);
}

void StreamTransport::resetReceive() {
    quiet_.stop();
    pending_.clear();
}

} // namespace transport
