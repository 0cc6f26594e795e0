#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace device {

// Finds request frames in the bytes the bus receives, in whatever pieces they come: a
// 640-byte group write arrives as its ten header bytes and, some time later, the rest.
class RequestAssembler {
public:
    struct Item {
        enum Kind {
            Frame,   // a whole frame with a sound length, checksum and end byte
            Skipped, // bytes that are no frame: noise, or a frame that failed its checks
        };
        Kind kind = Frame;
        std::vector<std::uint8_t> bytes;
    };

    void append(std::span<const std::uint8_t> bytes);
    // The next frame or run of skipped bytes; nothing while more bytes are needed.
    std::optional<Item> next();
    std::size_t buffered() const { return buf_.size(); }

private:
    // First position at or after `from` where a header starts, or where the buffer ends in
    // the beginning of one.
    std::size_t findHeader(std::size_t from) const;
    Item take(Item::Kind kind, std::size_t count);

    std::vector<std::uint8_t> buf_;
};

} // namespace device
