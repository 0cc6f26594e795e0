/*
 * Builds request frames in two forms at once, a zero-padded HID report image and a plain byte
 * vector, with one running XOR over the fields and payload. A short request runs head, optional
 * payload and finish in that order. A bulk write stops after the head, and its body call must
 * follow with no other build in between, since it continues the same checksum.
 */
#include "protocol/encoder.h"

#include "protocol/checksum.h"

#include <algorithm>

namespace protocol {

void Encoder::append(std::uint8_t b) {
    const std::size_t at = TxFrameText.size() + 1;
    if (at < TxBuffer.size())
        TxBuffer[at] = b;
    TxFrameText.push_back(b);
}

void Encoder::appendSummed(std::span<const std::uint8_t> bytes) {
    TxChecksum = XorSum(bytes, static_cast<std::uint8_t>(TxChecksum));
    for (auto b : bytes)
        append(b);
}

// Both bytes bypass appendSummed, because neither the checksum nor the end byte belongs to the
// sum.
void Encoder::finish() {
    append(static_cast<std::uint8_t>(TxChecksum & 0xFF));
    append(kEndByte);
}

void Encoder::AddSendstrHead(std::uint8_t deviceId, std::uint8_t kind, std::uint8_t index,
                             std::uint8_t command, std::uint8_t subIndex, std::uint16_t length) {
    TxFrameText.clear();
    CleanSendhidbuf();
    TxBuffer[0] = 0;
    for (std::size_t i = 0; i < kHeaderLength; ++i)
        append(kHeaderByte);
    // Set to zero after the header bytes, which stay outside the sum. A version read to id 0 XORs
    // A2 and A0 to 02, so its frame ends 02 AA.
    TxChecksum = 0;
    const std::uint8_t fields[] = {deviceId,
                                   kind,
                                   index,
                                   command,
                                   subIndex,
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length & 0xFF)};
    appendSummed(fields);
}

void Encoder::BuildRead(std::uint8_t deviceId, std::uint8_t index, std::uint8_t command,
                        std::uint8_t subIndex) {
    AddSendstrHead(deviceId, kKindRead, index, command, subIndex, 0);
    finish();
}

void Encoder::BuildWrite8(std::uint8_t deviceId, std::uint8_t index, std::uint8_t command,
                          std::uint8_t subIndex,
                          std::span<const std::uint8_t, kBlockPayload> block) {
    AddSendstrHead(deviceId, kKindWrite, index, command, subIndex, kBlockPayload);
    appendSummed(block);
    finish();
}

void Encoder::BuildNameWrite(std::uint8_t deviceId, std::uint8_t group,
                             std::span<const std::uint8_t, kNamePayload> name) {
    AddSendstrHead(deviceId, kKindWrite, group, CmdPresetName, 0, kNamePayload);
    appendSummed(name);
    finish();
}

void Encoder::BuildBulkHead(std::uint8_t deviceId, std::uint8_t index, std::uint8_t command) {
    AddSendstrHead(deviceId, kKindWrite, index, command, 0, kGroupPayload);
}

void Encoder::BuildBulkBody(std::span<const std::uint8_t, kGroupPayload> payload) {
    // The checksum runs on from the header piece.
    TxChecksum = XorSum(payload, static_cast<std::uint8_t>(TxChecksum));
    // This replaces the ten header bytes in TxFrameText, so the serial side must have taken them
    // before this call; TxBuffer still holds them.
    TxFrameText.assign(payload.begin(), payload.end());
    std::copy(payload.begin(), payload.end(), TxBulkBuffer.begin());
    const auto sum = static_cast<std::uint8_t>(TxChecksum & 0xFF);
    TxFrameText.push_back(sum);
    TxFrameText.push_back(kEndByte);
    TxBulkBuffer[kGroupPayload] = sum;
    TxBulkBuffer[kGroupPayload + 1] = kEndByte;
}

} // namespace protocol
