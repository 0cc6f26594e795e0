#pragma once

#include "model/block_map.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace model {

using ParamBlock = std::span<std::uint8_t, kBlockSize>;
using ConstParamBlock = std::span<const std::uint8_t, kBlockSize>;

// Two-byte values lie low byte first.
std::uint16_t Get16(ConstParamBlock block, int offset);
void Set16(ParamBlock block, int offset, unsigned value);

// One group: the device's whole audio setting. Bytes are stored as they come from the
// device or a file; consumers clamp where they must.
class GroupImage {
public:
    std::array<std::uint8_t, kImageSize> bytes{};

    ParamBlock block(int n);
    ConstParamBlock block(int n) const;

    std::uint8_t byteOf(int blockNumber, int offset) const { return block(blockNumber)[offset]; }
    void setByte(int blockNumber, int offset, std::uint8_t v) { block(blockNumber)[offset] = v; }
    std::uint16_t valueOf(int blockNumber, int offset) const {
        return Get16(block(blockNumber), offset);
    }
    void setValue(int blockNumber, int offset, unsigned v) { Set16(block(blockNumber), offset, v); }

    bool operator==(const GroupImage&) const = default;
};

// The channel blocks that differ between two images, lowest first: what a change writes.
std::vector<int> ChangedBlocks(const GroupImage& before, const GroupImage& after);

} // namespace model
