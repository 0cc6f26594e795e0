#pragma once

#include <cstdint>

namespace protocol {

// How many wire ids the id search probes from 0: the full search 0-250 (shown as ids 1-251,
// one beyond the last user id), the quick one 0-10.
inline constexpr int kSearchFullIds = 251;
inline constexpr int kSearchQuickIds = 11;

// The device id byte of the next request.
//   deviceId          wire id in use (255 in broadcast mode)
//   broadcastMode     meter requests then go to the selected device, since a broadcast
//                     is never answered
//   useSelectedIdOnce consumed here: exactly one frame goes to the selected device
//   selectedId        item index of the device id list (user id - 1)
std::uint8_t ChooseDeviceId(int deviceId, bool broadcastMode, bool& useSelectedIdOnce,
                            int selectedId, std::uint8_t command);

} // namespace protocol
