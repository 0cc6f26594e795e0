#pragma once

#include "model/system_data.h"

#include <cstdint>

namespace protocol {

// What the pump sends for a write unit of the queue.
struct BlockRequest {
    enum Kind {
        Nothing,     // 75-77, 80, 81: the flag is cleared, no frame goes out
        ParamBlock,  // 0-74: command = channel, sub-index = slot, payload = the block
        PresetName,  // 78: the current group's name (the caller owns its dialogue)
        SystemBlock, // 79: command 0x21, device-wide bytes 0-7
    };
    Kind kind = Nothing;
    std::uint8_t command = 0;
    std::uint8_t subIndex = 0;
};

BlockRequest RequestForBlock(int unit);

// After the system block went out, the device answers to the id it carries (user id - 1).
int DeviceIdAfterSystemWrite(const model::SystemData& system);

} // namespace protocol
