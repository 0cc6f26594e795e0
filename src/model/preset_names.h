#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace model {

inline constexpr int kGroupCount = 20;
inline constexpr int kNameSize = 20;

// Names of the twenty stored groups, addressed by group number 1-20; one character
// code per byte, zero until the device has sent its names.
class PresetNames {
public:
    std::span<std::uint8_t, kNameSize> name(int group);
    std::span<const std::uint8_t, kNameSize> name(int group) const;

    // Stores a name, padded with blanks or cut to 20 bytes.
    void setName(int group, std::string_view text);

private:
    std::array<std::array<std::uint8_t, kNameSize>, kGroupCount> names_{};
};

// Label of each group slot; label i belongs to group i + 1.
inline constexpr int kSlotLabelCount = 32;
// Only the first eight groups are offered as preset slots.
inline constexpr int kShownSlotCount = 8;
extern const std::array<std::string_view, kSlotLabelCount> SlotLabels;

// How a stored name is shown: one character per byte, a zero byte as a blank, always the
// full 20 characters; a name holding any other control or non-ASCII byte shows as empty.
std::string NameDisplayText(std::span<const std::uint8_t, kNameSize> name);

// A typed name without the blanks and control characters around it.
std::string TrimName(std::string_view text);

} // namespace model
