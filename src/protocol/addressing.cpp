/*
 * Starts from the wire id and lets two overrides replace it with the selected id; the one-shot
 * flag is cleared even when both apply.
 */
#include "protocol/addressing.h"

#include "protocol/frame.h"

namespace protocol {

std::uint8_t ChooseDeviceId(int deviceId, bool broadcastMode, bool& useSelectedIdOnce,
                            int selectedId, std::uint8_t command) {
    int id = deviceId;
    if (command == CmdMeter && broadcastMode)
        id = selectedId;
    if (useSelectedIdOnce) {
        useSelectedIdOnce = false;
        id = selectedId;
    }
    return static_cast<std::uint8_t>(id & 0xFF);
}

} // namespace protocol
