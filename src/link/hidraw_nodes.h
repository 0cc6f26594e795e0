#pragma once

#include "link/hid_backend.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace transport {

// The kernel lists every hidraw device in one class directory. A device that comes gets an
// entry of its own there, under an inode number sysfs does not give out again, so while the
// names and numbers stay as they were, no device came or went.
inline constexpr const char* kHidrawClassDir = "/sys/class/hidraw";

struct HidrawNode {
    std::string name;
    std::uint64_t inode = 0;
    bool operator==(const HidrawNode&) const = default;
};
using HidrawNodes = std::vector<HidrawNode>;

// The entries of `dir` in name order; nothing when it cannot be read.
std::optional<HidrawNodes> ReadHidrawNodes(const std::string& dir);

// The device list, taken anew only when the hidraw nodes changed since the last listing. A
// directory that could not be read vouches for nothing: the list is taken every time.
class HidListing {
public:
    using List = std::function<std::vector<HidDeviceInfo>()>;
    std::vector<HidDeviceInfo> take(std::optional<HidrawNodes> nodes, const List& list);

private:
    std::optional<HidrawNodes> nodes_;
    std::vector<HidDeviceInfo> devices_;
};

} // namespace transport
