#include "history/edit_labels.h"

#include "model/block_map.h"
#include "model/param_map.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace history {

namespace {

using model::ParamField;
using model::Place;

constexpr std::array<std::string_view, model::kChannelCount> kChannelNames = {"Main", "High", "Mid",
                                                                              "Low"};

// The label of a field of a channel, or of the point of a band when field is null. Empty
// where the channel lacks the field or the band is none.
std::string LabelOf(int channel, const ParamField* field, int band) {
    if (ChannelName(channel).empty() || (field && !field->ownedBy(channel)))
        return {};
    std::string label(ChannelName(channel));
    if (!field || field->place == Place::Band) {
        if (band < 0 || band >= model::kBandCount)
            return {};
        label += " band " + std::to_string(band + 1);
    }
    if (field) {
        label += ' ';
        label += field->labelOf(channel);
    }
    return label;
}

} // namespace

std::string_view ChannelName(int channel) {
    if (channel < 0 || channel >= model::kChannelCount)
        return {};
    return kChannelNames[static_cast<std::size_t>(channel)];
}

std::string EditLabel(int channel, const ParamField& field, int band) {
    return LabelOf(channel, &field, band);
}

std::string PointLabel(int channel, int band) {
    return LabelOf(channel, nullptr, band);
}

std::string LabelOfChange(const model::GroupImage& before, const model::GroupImage& after) {
    for (int b = 0; b < model::kChannelBlockEnd; ++b) {
        const std::optional<model::BlockPlace> at = model::PlaceOfBlock(b);
        if (!at)
            continue;
        const auto was = before.block(b);
        const auto now = after.block(b);
        const ParamField* first = nullptr;
        bool several = false;
        for (int k = 0; k < model::kBlockSize; ++k) {
            if (was[static_cast<std::size_t>(k)] == now[static_cast<std::size_t>(k)])
                continue;
            // A byte at the place of a field this channel lacks still stops the search: the
            // edit is named as nobody's.
            const ParamField* f = model::FieldAt(at->place, k);
            if (!f)
                continue;
            if (!first)
                first = f;
            else if (f != first)
                several = true;
        }
        if (!first)
            continue;
        // Frequency and gain of a band at once: its point was dragged.
        if (several && first->place == Place::Band)
            return LabelOf(at->channel, nullptr, at->band);
        return LabelOf(at->channel, first, at->band);
    }
    return {};
}

} // namespace history
