#pragma once

#include "model/block_map.h"

#include <bitset>
#include <optional>

namespace model {

// Write units still to be sent: 0-74 image blocks, 78 the preset name, 79 the system block.
// A unit set twice goes out once, with the image as it is when the pump sends it.
class PendingBlocks {
public:
    // Queues a unit unless writes are held (before the first read-back and during a
    // refresh of the controls, so that what was just read is not written back).
    void queue(int unit, bool writesHeld);
    void set(int unit) { flags_.set(static_cast<std::size_t>(unit)); }
    void clear(int unit) { flags_.reset(static_cast<std::size_t>(unit)); }
    bool test(int unit) const { return flags_.test(static_cast<std::size_t>(unit)); }
    void clearAll() { flags_.reset(); }
    bool any() const { return flags_.any(); }
    std::optional<int> lowest() const;

private:
    std::bitset<kWriteUnitCount> flags_;
};

} // namespace model
