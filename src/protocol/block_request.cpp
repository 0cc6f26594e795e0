/*
 * Maps a queue unit to the request that sends it, and derives the wire id from the system block. A
 * unit outside the parameter range and the two single units, negatives included, yields the
 * default Nothing.
 */
#include "protocol/block_request.h"

#include "model/block_map.h"
#include "protocol/frame.h"

namespace protocol {

BlockRequest RequestForBlock(int unit) {
    if (unit >= 0 && unit < model::kChannelBlockEnd) {
        return {BlockRequest::ParamBlock, static_cast<std::uint8_t>(model::ChannelOfBlock(unit)),
                static_cast<std::uint8_t>(model::SlotOfBlock(unit))};
    }
    if (unit == model::kPresetNameUnit)
        return {BlockRequest::PresetName, CmdPresetName, 0};
    if (unit == model::kSystemBlockUnit)
        return {BlockRequest::SystemBlock, CmdSystemBlock, 0};
    return {};
}

int DeviceIdAfterSystemWrite(const model::SystemData& system) {
    return system.bytes[model::SystemData::kDeviceId] - 1;
}

} // namespace protocol
