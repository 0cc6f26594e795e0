/*
 * Maps image block numbers back to channel and slot.
 */
#include "model/block_map.h"

namespace model {

int ChannelOfBlock(int block) {
    if (block < 0 || block >= kChannelBlockEnd)
        return -1;
    // Bases rise (0, 18, 37, 56), so block 40 stops at Mid, slot 3.
    for (int c = Low; c > Main; --c) {
        if (block >= ChannelBase(c))
            return c;
    }
    return Main;
}

int SlotOfBlock(int block) {
    const int c = ChannelOfBlock(block);
    return c < 0 ? -1 : block - ChannelBase(c);
}

} // namespace model
