#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The frame both directions use. Multi-byte values are big-endian.
//
//  offset  size  field
//  0       3     header A5 A5 A5
//  3       1     device id (wire id = user id - 1; 255 reaches every device, none answers)
//  4       1     kind: A1 write, A2 read; 52 marks a reply
//  5       1     index: group or preset number, 0 when the command has none
//  6       1     command (0-3: the channel of a parameter block write)
//  7       1     sub-index: slot of a parameter block, otherwise 0
//  8       2     payload length N
//  10      N     payload
//  10+N    1     checksum: XOR of bytes 3 .. 9+N
//  11+N    1     end AA
namespace protocol {

inline constexpr std::uint8_t kHeaderByte = 0xA5;
inline constexpr std::size_t kHeaderLength = 3;
inline constexpr std::size_t kOffDeviceId = 3;
inline constexpr std::size_t kOffKind = 4;
inline constexpr std::size_t kOffIndex = 5;
inline constexpr std::size_t kOffCommand = 6;
inline constexpr std::size_t kOffSubIndex = 7;
inline constexpr std::size_t kOffLength = 8;
inline constexpr std::size_t kOffPayload = 10;
inline constexpr std::size_t kHeadSize = 10;      // everything before the payload
inline constexpr std::size_t kFrameOverhead = 12; // a frame is N + 12 bytes

// Payload length N as the head of a frame declares it; the head must hold its first ten bytes.
constexpr std::size_t DeclaredLength(std::span<const std::uint8_t> head) {
    return std::size_t{head[kOffLength]} << 8 | head[kOffLength + 1];
}

inline constexpr std::uint8_t kKindWrite = 0xA1;
inline constexpr std::uint8_t kKindRead = 0xA2;
inline constexpr std::uint8_t kReplyMarker = 0x52;
inline constexpr std::uint8_t kEndByte = 0xAA;
inline constexpr std::uint8_t kBroadcastId = 255;

// Every command the program sends.
enum Command : std::uint8_t {
    CmdMainBlock = 0x00, // 0x00-0x03: a parameter block of channel 0-3
    CmdHighBlock = 0x01,
    CmdMidBlock = 0x02,
    CmdLowBlock = 0x03,
    CmdSystemBlock = 0x21, // write the system block (device-wide bytes 0-7)
    CmdSystemData = 0x22,  // read all 48 device-wide bytes
    CmdPresetNames = 0x26, // read the twenty names
    CmdPresetName = 0x27,  // write one name; index = group
    CmdGroup = 0x28,       // read/write the working group; a read with index 1-20 recalls first
    CmdStoredGroup = 0x29, // read/write stored group 1-20
    CmdMeter = 0x2B,       // read temperature and attenuation
    CmdVersion = 0xA0,     // read the identification string
};

// Payload lengths of the writes and of the replies the program handles.
inline constexpr std::uint16_t kBlockPayload = 8;
inline constexpr std::uint16_t kNamePayload = 20;
inline constexpr std::uint16_t kGroupPayload = 640;
inline constexpr std::uint16_t kSystemDataPayload = 48;
inline constexpr std::uint16_t kNamesPayload = 400;
inline constexpr std::uint16_t kMeterPayload = 8;
inline constexpr std::uint16_t kVersionPayload = 24;

// The identification string a device of ours answers with.
inline constexpr char kIdentification[] = "LUMENKORA V2.1.0        ";
static_assert(sizeof(kIdentification) - 1 == kVersionPayload);

} // namespace protocol
