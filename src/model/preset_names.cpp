/*
 * Holds the names as fixed rows of bytes and hands out spans into them, so writing through a span
 * changes the stored name itself; setName works that way too. The slot labels are a separate
 * constant table.
 */
#include "model/preset_names.h"

#include <cassert>
#include <cstddef>

namespace model {

std::span<std::uint8_t, kNameSize> PresetNames::name(int group) {
    assert(group >= 1 && group <= kGroupCount);
    return names_[static_cast<std::size_t>(group - 1)];
}

std::span<const std::uint8_t, kNameSize> PresetNames::name(int group) const {
    assert(group >= 1 && group <= kGroupCount);
    return names_[static_cast<std::size_t>(group - 1)];
}

// No terminator is stored: "AB" becomes A, B and 18 blanks, and an empty text gives 20 blanks, not
// zeros.
void PresetNames::setName(int group, std::string_view text) {
    auto out = name(group);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '};
}

const std::array<std::string_view, kSlotLabelCount> SlotLabels = {
    "Usr0",  "Usr1",  "Usr2",  "Usr3",  "Pre4",  "Pre5",  "Pre6",  "Pre7",
    "Pre8",  "Pre9",  "PreA",  "PreB",  "PreC",  "PreD",  "PreE",  "PreF",
    "Usr17", "Usr18", "Usr19", "Usr20", "Usr21", "Usr22", "Usr23", "Usr24",
    "Usr25", "Usr26", "PreA",  "PreB",  "PreC",  "PreD",  "PreE",  "PreF",
};

} // namespace model
