#pragma once

#include <cstdint>

namespace protocol {

// The device id byte of the next request.
//   deviceId          wire id in use (255 in broadcast mode)
//   broadcastMode     meter requests then go to the selected device, since a broadcast
//                     is never answered
//   useSelectedIdOnce consumed here: exactly one frame goes to the selected device
//   selectedId        item index of the device id list (user id - 1)
std::uint8_t ChooseDeviceId(int deviceId, bool broadcastMode, bool& useSelectedIdOnce,
                            int selectedId, std::uint8_t command);

} // namespace protocol
