/*
 * Gives access to the image as fixed-size blocks and low-byte-first words, and finds the blocks in
 * which two images differ. The blocks are views into the image's bytes, so a write through one
 * changes the image, and a view must not outlive it.
 */
#include "model/group_image.h"

#include <algorithm>

#include <cassert>
#include <cstddef>

namespace model {

std::uint16_t Get16(ConstParamBlock block, int offset) {
    // Bytes 44 and 1 read as 44 + 256 * 1 = 300.
    return static_cast<std::uint16_t>(block[static_cast<std::size_t>(offset)] +
                                      256 * block[static_cast<std::size_t>(offset) + 1]);
}

void Set16(ParamBlock block, int offset, unsigned value) {
    block[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
    block[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

ParamBlock GroupImage::block(int n) {
    assert(n >= 0 && n < kBlockCount);
    return ParamBlock(bytes.data() + static_cast<std::size_t>(n) * kBlockSize, kBlockSize);
}

ConstParamBlock GroupImage::block(int n) const {
    assert(n >= 0 && n < kBlockCount);
    return ConstParamBlock(bytes.data() + static_cast<std::size_t>(n) * kBlockSize, kBlockSize);
}

std::vector<int> ChangedBlocks(const GroupImage& before, const GroupImage& after) {
    std::vector<int> changed;
    // Blocks from kChannelBlockEnd on are not compared, so a difference there goes unreported.
    for (int b = 0; b < kChannelBlockEnd; ++b) {
        const auto x = before.block(b);
        const auto y = after.block(b);
        if (!std::equal(x.begin(), x.end(), y.begin()))
            changed.push_back(b);
    }
    return changed;
}

} // namespace model
