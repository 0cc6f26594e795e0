/*
 * Keeps pending writes as one flag per unit and finds the lowest one set; lowest() leaves the flag
 * standing until clear().
 */
#include "model/pending_blocks.h"

#include <cstddef>

namespace model {

void PendingBlocks::queue(int unit, bool writesHeld) {
    // Dropped here, since a unit outside the range would make the bitset throw.
    if (!writesHeld && unit >= 0 && unit < kWriteUnitCount)
        set(unit);
}

std::optional<int> PendingBlocks::lowest() const {
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        if (flags_.test(i))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

} // namespace model
