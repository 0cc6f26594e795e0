#include "protocol/block_request.h"

#include "model/block_map.h"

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

bool BuildBlockFrame(Encoder& enc, std::uint8_t deviceId, int unit, const model::GroupImage& image,
                     const model::SystemData& system) {
    const BlockRequest req = RequestForBlock(unit);
    switch (req.kind) {
    case BlockRequest::ParamBlock:
        enc.BuildWrite8(deviceId, 0, req.command, req.subIndex, image.block(unit));
        return true;
    case BlockRequest::SystemBlock:
        enc.BuildWrite8(deviceId, 0, req.command, 0, system.systemBlock());
        return true;
    case BlockRequest::PresetName:
    case BlockRequest::Nothing:
        break;
    }
    return false;
}

int DeviceIdAfterSystemWrite(const model::SystemData& system) {
    return system.bytes[model::SystemData::kDeviceId] - 1;
}

} // namespace protocol
