#include "history/edit_labels.h"

#include "model/block_map.h"

#include <array>
#include <cstddef>
#include <optional>

namespace history {

namespace {

constexpr std::array<std::string_view, model::kChannelCount> kChannelNames = {"Main", "High", "Mid",
                                                                              "Low"};

// Channels owning a field, one bit per channel.
constexpr unsigned kAll = 0b1111;
constexpr unsigned kOutputs = 0b1110;
constexpr unsigned kMainOnly = 1u << model::Main;
constexpr unsigned kLowOnly = 1u << model::Low;

struct FieldText {
    std::string_view text;
    std::string_view mainText; // Main's own wording where it differs
    unsigned owners;
    bool band;
};

// In EditField order.
constexpr std::array<FieldText, 18> kFields = {{
    {"frequency", {}, kAll, true},
    {"type", {}, kAll, true},
    {"gain", {}, kAll, true},
    {"Q", {}, kAll, true},
    {{}, {}, kAll, true},
    {"high-pass frequency", {}, kAll, false},
    {"high-pass type", {}, kAll, false},
    {"low-pass frequency", {}, kAll, false},
    {"low-pass type", {}, kAll, false},
    {"mute", {}, kOutputs, false},
    {"polarity", {}, kAll, false},
    {"gain", "input gain", kAll, false},
    {"delay", {}, kAll, false},
    {"bridge mode", {}, kMainOnly, false},
    {"bass compensation", {}, kLowOnly, false},
    {"limiter threshold", {}, kOutputs, false},
    {"limiter attack", {}, kOutputs, false},
    {"limiter release", {}, kOutputs, false},
}};
static_assert(static_cast<std::size_t>(EditField::LimiterRelease) + 1 == kFields.size());

} // namespace

std::string_view ChannelName(int channel) {
    if (channel < 0 || channel >= model::kChannelCount)
        return {};
    return kChannelNames[static_cast<std::size_t>(channel)];
}

std::string EditLabel(int channel, EditField field, int band) {
    const auto index = static_cast<std::size_t>(field);
    if (ChannelName(channel).empty() || index >= kFields.size())
        return {};
    const FieldText& f = kFields[index];
    if ((f.owners & (1u << channel)) == 0)
        return {};

    std::string label(ChannelName(channel));
    if (f.band) {
        if (band < 0 || band >= model::kBandCount)
            return {};
        label += " band " + std::to_string(band + 1);
    }
    const std::string_view text =
        channel == model::Main && !f.mainText.empty() ? f.mainText : f.text;
    if (!text.empty()) {
        label += ' ';
        label += text;
    }
    return label;
}

} // namespace history

namespace history {

namespace {

// The field of a channel's block that a changed byte offset belongs to.
struct FieldAt {
    EditField field;
    int band = 0;
    bool found = false;
};

FieldAt FieldOf(int channel, int slot, int offset) {
    using model::ChannelBase;
    const int block = ChannelBase(channel) + slot;
    if (block == model::StripBlock(channel)) {
        switch (offset) {
        case model::strip::Mute:
            return {EditField::Mute, 0, true};
        case model::strip::Polarity:
            return {EditField::Polarity, 0, true};
        case model::strip::Gain:
        case model::strip::Gain + 1:
            return {EditField::Gain, 0, true};
        case model::strip::Delay:
        case model::strip::Delay + 1:
            return {EditField::Delay, 0, true};
        case model::strip::Bridge:
            return {EditField::BridgeMode, 0, true};
        case model::strip::Recoup:
            return {EditField::BassCompensation, 0, true};
        default:
            return {};
        }
    }
    if (block == model::FilterBlock(channel)) {
        switch (offset) {
        case model::filter::HpfFreq:
            return {EditField::HpfFreq, 0, true};
        case model::filter::HpfType:
            return {EditField::HpfType, 0, true};
        case model::filter::LpfFreq:
            return {EditField::LpfFreq, 0, true};
        case model::filter::LpfType:
            return {EditField::LpfType, 0, true};
        default:
            return {};
        }
    }
    if (channel != model::Main && block == model::LimiterBlock(channel)) {
        switch (offset) {
        case model::limiter::Threshold:
            return {EditField::LimiterThreshold, 0, true};
        case model::limiter::Attack:
            return {EditField::LimiterAttack, 0, true};
        case model::limiter::Release:
            return {EditField::LimiterRelease, 0, true};
        default:
            return {};
        }
    }
    const int band = block - model::BandBlock(channel, 0);
    if (band < 0 || band >= model::kBandCount)
        return {};
    switch (offset) {
    case model::band::Freq:
        return {EditField::BandFreq, band, true};
    case model::band::Type:
        return {EditField::BandType, band, true};
    case model::band::Gain:
    case model::band::Gain + 1:
        return {EditField::BandGain, band, true};
    case model::band::Q:
    case model::band::Q + 1:
        return {EditField::BandQ, band, true};
    default:
        return {};
    }
}

} // namespace

std::string LabelOfChange(const model::GroupImage& before, const model::GroupImage& after) {
    for (int b = 0; b < model::kChannelBlockEnd; ++b) {
        const auto was = before.block(b);
        const auto now = after.block(b);
        const int channel = model::ChannelOfBlock(b);
        const int slot = model::SlotOfBlock(b);
        std::optional<FieldAt> first;
        bool several = false;
        for (int k = 0; k < model::kBlockSize; ++k) {
            if (was[static_cast<std::size_t>(k)] == now[static_cast<std::size_t>(k)])
                continue;
            const FieldAt f = FieldOf(channel, slot, k);
            if (!f.found)
                continue;
            if (!first)
                first = f;
            else if (f.field != first->field)
                several = true;
        }
        if (!first)
            continue;
        // Frequency and gain of a band at once: its point was dragged.
        const bool band = first->field == EditField::BandFreq ||
                          first->field == EditField::BandGain || first->field == EditField::BandQ ||
                          first->field == EditField::BandType;
        if (several && band)
            return EditLabel(channel, EditField::BandPoint, first->band);
        return EditLabel(channel, first->field, first->band);
    }
    return {};
}

} // namespace history
