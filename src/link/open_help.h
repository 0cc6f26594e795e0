#pragma once

#include <string>

// What to tell the user when a device node will not open: the system's reason, and when it
// is a matter of permission, how to get it. Linux only knows groups and udev rules here.
namespace transport {

// The group owning a device node; empty when it cannot be told.
std::string NodeGroup(const std::string& path);
// The node exists, and this user may not both read and write it.
bool LacksPermission(const std::string& path);
// The node exists and is something other than a terminal device: /dev/null, a file, a
// folder. Nothing can tell for a node this user may not open.
bool IsNoTerminal(const std::string& path);

// The lines that follow the window's "No port or in use." for a serial port: the reason,
// and for a permission failure the group to join (the node's, or dialout when unknown).
std::string SerialOpenHelpText(const std::string& reason, bool permission,
                               const std::string& group);
std::string SerialOpenHelp(const std::string& path, const std::string& reason);

// The message for the USB unit that is attached but cannot be opened: the reason, and for a
// permission failure the udev rule.
std::string HidOpenHelpText(const std::string& device, const std::string& reason, bool permission);

} // namespace transport
