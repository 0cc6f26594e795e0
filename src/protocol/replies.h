#pragma once

#include "model/group_image.h"
#include "model/preset_names.h"
#include "model/system_data.h"
#include "protocol/frame.h"
#include "protocol/meter_reply.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Each reply the program acts on, decoded once from its frame into a value. A frame too
// short for what it should carry decodes to nothing; bytes beyond it are not looked at.
namespace protocol {

// The identification string as the unit sends it, 24 characters.
std::optional<std::string> DecodeIdentification(std::span<const std::uint8_t> frame);
// Whether the unit is one this program serves.
bool IsOurIdentification(const std::string& identification);

std::optional<model::PresetNames> DecodeNames(std::span<const std::uint8_t> frame);

// The device-wide data as the unit sent it: a current group beyond the twenty is kept as it
// came (the window shows it as none).
std::optional<model::SystemData> DecodeSystemData(std::span<const std::uint8_t> frame);

struct MeterReading {
    int reading = 0;     // the temperature sensor, high byte first on the wire
    int attenuation = 0; // dB the unit applies
    std::array<int, meter::kValueCount> values{};
};
std::optional<MeterReading> DecodeMeter(std::span<const std::uint8_t> frame);

// A group as the unit sent it, the working group (CmdGroup) or a stored one
// (CmdStoredGroup). Every byte a preset file keeps of it is kept: the files hold groups
// exactly as the unit sent them.
struct GroupReply {
    std::uint8_t deviceId = 0;
    std::uint8_t index = 0;
    std::uint8_t command = 0;
    std::uint8_t subIndex = 0;
    std::uint16_t length = 0; // as the frame declares it, 640 or more
    model::GroupImage image;
    // The two bytes after the group: of a 640-byte reply its checksum and end byte.
    std::array<std::uint8_t, 2> after{};

    static constexpr std::size_t kRecordSize = kFrameOverhead + kGroupPayload;
    // The 652 bytes a file keeps: the frame's head, the group and the two bytes after it.
    std::array<std::uint8_t, kRecordSize> record() const;
};
std::optional<GroupReply> DecodeGroup(std::span<const std::uint8_t> frame);

} // namespace protocol
