#include "history/edit_labels.h"

#include "model/block_map.h"

#include <array>
#include <cstddef>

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
