/*
 * Turns whole reply frames into typed values. Each decoder first asks PayloadOf for the payload
 * its reply must carry and returns nothing when the frame is shorter, so the fixed offsets read
 * afterwards stay inside the frame. Marker, command and checksum are not examined here, so the
 * caller has to pick the decoder that fits the command. GroupReply::record goes the other way and
 * lays a decoded group out as bytes again.
 */
#include "protocol/replies.h"

#include "protocol/assembly.h"

#include <algorithm>

namespace protocol {

namespace {

// The payload of a frame that carries at least `length` bytes of it.
std::optional<std::span<const std::uint8_t>> PayloadOf(std::span<const std::uint8_t> frame,
                                                       std::size_t length) {
    // The size of the frame decides, not the length it declares: a meter reply needs 8 + 12 = 20
    // bytes.
    if (frame.size() < kFrameOverhead + length)
        return std::nullopt;
    return Payload(frame);
}

} // namespace

std::optional<std::string> DecodeIdentification(std::span<const std::uint8_t> frame) {
    const auto p = PayloadOf(frame, kVersionPayload);
    if (!p)
        return std::nullopt;
    return std::string(p->begin(), p->begin() + kVersionPayload);
}

bool IsOurIdentification(const std::string& identification) {
    return identification == std::string_view(kIdentification, kVersionPayload);
}

std::optional<model::PresetNames> DecodeNames(std::span<const std::uint8_t> frame) {
    const auto p = PayloadOf(frame, kNamesPayload);
    if (!p)
        return std::nullopt;
    model::PresetNames names;
    for (int g = 1; g <= model::kGroupCount; ++g) {
        // Names lie back to back and groups count from 1, so group 3 starts two name lengths into
        // the payload.
        const auto from =
            p->subspan(static_cast<std::size_t>(g - 1) * model::kNameSize, model::kNameSize);
        std::copy(from.begin(), from.end(), names.name(g).begin());
    }
    return names;
}

std::optional<model::SystemData> DecodeSystemData(std::span<const std::uint8_t> frame) {
    const auto p = PayloadOf(frame, kSystemDataPayload);
    if (!p)
        return std::nullopt;
    model::SystemData d;
    // The count comes from the destination while the check above covered 48 bytes, so SystemData
    // must not grow beyond that.
    std::copy_n(p->begin(), d.bytes.size(), d.bytes.begin());
    return d;
}

std::optional<MeterReading> DecodeMeter(std::span<const std::uint8_t> frame) {
    const auto p = PayloadOf(frame, kMeterPayload);
    if (!p)
        return std::nullopt;
    MeterReading m;
    // Bytes 01 2C give 1 * 256 + 44 = 300.
    m.reading = (*p)[meter::kOffReading] * 256 + (*p)[meter::kOffReading + 1];
    m.attenuation = (*p)[meter::kOffAttenuation];
    for (std::size_t i = 0; i < m.values.size(); ++i)
        m.values[i] = (*p)[meter::kOffValues + i];
    return m;
}

std::optional<GroupReply> DecodeGroup(std::span<const std::uint8_t> frame) {
    const auto p = PayloadOf(frame, kGroupPayload);
    if (!p)
        return std::nullopt;
    GroupReply g;
    g.deviceId = frame[kOffDeviceId];
    g.index = frame[kOffIndex];
    g.command = frame[kOffCommand];
    g.subIndex = frame[kOffSubIndex];
    g.length = static_cast<std::uint16_t>(DeclaredLength(frame));
    std::copy_n(p->begin(), g.image.bytes.size(), g.image.bytes.begin());
    // These are frame bytes 650 and 651, which exist because PayloadOf asked for 652. In a longer
    // reply they are still payload.
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(kOffPayload + kGroupPayload),
                g.after.size(), g.after.begin());
    return g;
}

std::array<std::uint8_t, GroupReply::kRecordSize> GroupReply::record() const {
    std::array<std::uint8_t, kRecordSize> r{};
    for (std::size_t i = 0; i < kHeaderLength; ++i)
        r[i] = kHeaderByte;
    r[kOffDeviceId] = deviceId;
    // The kind byte is not stored in GroupReply, so the reply marker is written as a constant.
    r[kOffKind] = kReplyMarker;
    r[kOffIndex] = index;
    r[kOffCommand] = command;
    r[kOffSubIndex] = subIndex;
    // High byte first, as on the wire: 640 becomes 02 80.
    r[kOffLength] = static_cast<std::uint8_t>(length >> 8);
    r[kOffLength + 1] = static_cast<std::uint8_t>(length);
    std::copy(image.bytes.begin(), image.bytes.end(), r.begin() + kOffPayload);
    std::copy(after.begin(), after.end(), r.begin() + kOffPayload + kGroupPayload);
    return r;
}

} // namespace protocol
