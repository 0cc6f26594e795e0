/*
 * Snapshots a directory as sorted pairs of name and inode, and hands back the previous device list
 * as long as two successive snapshots are equal.
 */
#include "link/hidraw_nodes.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>

namespace transport {

std::optional<HidrawNodes> ReadHidrawNodes(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return std::nullopt;
    HidrawNodes nodes;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        nodes.push_back({e->d_name, static_cast<std::uint64_t>(e->d_ino)});
    }
    ::closedir(d);
    // readdir() promises no order, and the snapshots are compared element by element, so unsorted
    // entries could look like a change.
    std::sort(nodes.begin(), nodes.end(),
              [](const HidrawNode& a, const HidrawNode& b) { return a.name < b.name; });
    return nodes;
}

std::vector<HidDeviceInfo> HidListing::take(std::optional<HidrawNodes> nodes, const List& list) {
    if (nodes && nodes_ && *nodes == *nodes_)
        return devices_;
    devices_ = list();
    nodes_ = std::move(nodes);
    return devices_;
}

} // namespace transport
