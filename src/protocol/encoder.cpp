#include "protocol/encoder.h"

namespace protocol {

void Encoder::append(std::uint8_t b) {
    const std::size_t at = TxFrameText.size() + 1;
    if (at < TxBuffer.size())
        TxBuffer[at] = b;
    TxFrameText.push_back(b);
}

void Encoder::appendSummed(std::uint8_t b) {
    TxChecksum ^= b;
    append(b);
}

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
    TxChecksum = 0;
    appendSummed(deviceId);
    appendSummed(kind);
    appendSummed(index);
    appendSummed(command);
    appendSummed(subIndex);
    appendSummed(static_cast<std::uint8_t>(length >> 8));
    appendSummed(static_cast<std::uint8_t>(length & 0xFF));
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
    for (auto b : block)
        appendSummed(b);
    finish();
}

void Encoder::BuildNameWrite(std::uint8_t deviceId, std::uint8_t group,
                             std::span<const std::uint8_t, kNamePayload> name) {
    AddSendstrHead(deviceId, kKindWrite, group, CmdPresetName, 0, kNamePayload);
    for (auto b : name)
        appendSummed(b);
    finish();
}

void Encoder::BuildBulkHead(std::uint8_t deviceId, std::uint8_t index, std::uint8_t command) {
    AddSendstrHead(deviceId, kKindWrite, index, command, 0, kGroupPayload);
}

void Encoder::BuildBulkBody(std::span<const std::uint8_t, kGroupPayload> payload) {
    // The checksum runs on from the header piece.
    TxFrameText.clear();
    for (std::size_t i = 0; i < payload.size(); ++i) {
        TxChecksum ^= payload[i];
        TxFrameText.push_back(payload[i]);
        TxBulkBuffer[i] = payload[i];
    }
    const auto sum = static_cast<std::uint8_t>(TxChecksum & 0xFF);
    TxFrameText.push_back(sum);
    TxFrameText.push_back(kEndByte);
    TxBulkBuffer[kGroupPayload] = sum;
    TxBulkBuffer[kGroupPayload + 1] = kEndByte;
}

} // namespace protocol
