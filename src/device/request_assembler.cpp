#include "device/request_assembler.h"

#include "protocol/checksum.h"
#include "protocol/frame.h"

namespace device {

using namespace protocol;

void RequestAssembler::append(std::span<const std::uint8_t> bytes) {
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}

std::size_t RequestAssembler::findHeader(std::size_t from) const {
    for (std::size_t i = from; i < buf_.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < kHeaderLength && i + k < buf_.size(); ++k)
            if (buf_[i + k] != kHeaderByte) {
                match = false;
                break;
            }
        if (match)
            return i;
    }
    return buf_.size();
}

RequestAssembler::Item RequestAssembler::take(Item::Kind kind, std::size_t count) {
    Item item{kind, {buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(count)}};
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(count));
    return item;
}

std::optional<RequestAssembler::Item> RequestAssembler::next() {
    if (buf_.empty())
        return std::nullopt;
    const std::size_t start = findHeader(0);
    if (start > 0)
        return take(Item::Skipped, start);
    if (buf_.size() < kHeadSize)
        return std::nullopt;

    const std::size_t length = DeclaredLength(buf_);
    const std::uint8_t kind = buf_[kOffKind];
    // Nothing the program sends is longer than a group or of another kind; such a "header"
    // is noise, and waiting for its length would swallow the requests behind it.
    const bool plausible = length <= kGroupPayload && (kind == kKindRead || kind == kKindWrite);
    if (plausible) {
        const std::size_t total = length + kFrameOverhead;
        if (buf_.size() < total)
            return std::nullopt;
        if (FrameIsSound(std::span(buf_).first(total)))
            return take(Item::Frame, total);
    }
    // Resynchronise: the frame starts no earlier than the next header after this one.
    return take(Item::Skipped, findHeader(1));
}

} // namespace device
