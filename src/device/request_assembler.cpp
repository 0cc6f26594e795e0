#include "device/request_assembler.h"

#include "protocol/frame.h"

namespace device {

namespace {

using namespace protocol;

std::size_t declaredLength(std::span<const std::uint8_t> head) {
    return std::size_t{head[kOffLength]} << 8 | head[kOffLength + 1];
}

} // namespace

bool FrameIsSound(std::span<const std::uint8_t> frame) {
    if (frame.size() < kFrameOverhead)
        return false;
    for (std::size_t i = 0; i < kHeaderLength; ++i)
        if (frame[i] != kHeaderByte)
            return false;
    if (declaredLength(frame) + kFrameOverhead != frame.size())
        return false;
    std::uint8_t sum = 0;
    for (std::size_t i = kOffDeviceId; i < frame.size() - 2; ++i)
        sum ^= frame[i];
    return sum == frame[frame.size() - 2] && frame.back() == kEndByte;
}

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

    const std::size_t length = declaredLength(buf_);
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
