#pragma once

#include "protocol/frame.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace protocol {

// Builds one request at a time into the buffers both transports send from. Every frame
// starts from cleared buffers; nothing is kept between frames. The encoder only builds:
// whether the link is open and which transport sends is the caller's business.
class Encoder {
public:
    static constexpr std::size_t kHidReportSize = 65;
    static constexpr std::size_t kBulkSize = kGroupPayload + 2;

    // HID output report image: byte 0 is the report id (always 0), frame offset k is at
    // k + 1, the rest stays 0.
    std::array<std::uint8_t, kHidReportSize> TxBuffer{};
    // The same frame as the serial link writes it.
    std::vector<std::uint8_t> TxFrameText;
    // Running XOR of the frame being built; its low byte is the checksum.
    unsigned TxChecksum = 0;
    // Second piece of a 640-byte write: payload, checksum, end byte.
    std::array<std::uint8_t, kBulkSize> TxBulkBuffer{};

    void CleanSendhidbuf() { TxBuffer.fill(0); }

    // Starts a frame: the ten header bytes into both buffers, the checksum from the id on.
    void AddSendstrHead(std::uint8_t deviceId, std::uint8_t kind, std::uint8_t index,
                        std::uint8_t command, std::uint8_t subIndex, std::uint16_t length);

    void BuildRead(std::uint8_t deviceId, std::uint8_t index, std::uint8_t command,
                   std::uint8_t subIndex);
    void BuildWrite8(std::uint8_t deviceId, std::uint8_t index, std::uint8_t command,
                     std::uint8_t subIndex, std::span<const std::uint8_t, kBlockPayload> block);
    void BuildNameWrite(std::uint8_t deviceId, std::uint8_t group,
                        std::span<const std::uint8_t, kNamePayload> name);

    // A 640-byte write goes out in two pieces under one checksum: first the ten header
    // bytes alone, then payload, checksum and end byte (TxFrameText and TxBulkBuffer).
    void BuildBulkHead(std::uint8_t deviceId, std::uint8_t index, std::uint8_t command);
    void BuildBulkBody(std::span<const std::uint8_t, kGroupPayload> payload);

private:
    void append(std::uint8_t b);
    void appendSummed(std::span<const std::uint8_t> bytes);
    void finish();
};

} // namespace protocol
