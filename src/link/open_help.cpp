/*
 * Examines a device node through stat(), access() and open(), and words the message for one that
 * would not open. The probes answer false or an empty string when they cannot tell. The two text
 * builders work from their parameters alone and touch no file; SerialOpenHelp() feeds one of them
 * with what the probes say about a path.
 */
#include "link/open_help.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace transport {

namespace {

constexpr const char* kSerialGroup = "dialout"; // Debian's group of the serial ports

} // namespace

std::string NodeGroup(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    const group* g = ::getgrgid(st.st_gid);
    return g && g->gr_name ? g->gr_name : std::string();
}

bool LacksPermission(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0)
        return false;
    // errno is read only once access() has failed, and it separates a refused permission from
    // other causes, such as a read-only file system.
    return ::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

bool IsNoTerminal(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISCHR(st.st_mode))
        return true;
    // O_NOCTTY keeps the port from becoming the controlling terminal of the process, and
    // O_NONBLOCK keeps open() from waiting for a carrier.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return !terminal;
}

std::string SerialOpenHelpText(const std::string& reason, bool permission,
                               const std::string& group) {
    std::string text = reason;
    if (permission) {
        // Root is no group to send a user to, so it is replaced just as an unknown group is.
        const std::string g = group.empty() || group == "root" ? kSerialGroup : group;
        text += "\nThe port belongs to the group " + g + ". Add yourself to it (sudo usermod -aG " +
                g + " $USER) and log in again.";
    }
    return text;
}

std::string SerialOpenHelp(const std::string& path, const std::string& reason) {
    return SerialOpenHelpText(reason, LacksPermission(path), NodeGroup(path));
}

std::string HidOpenHelpText(const std::string& device, const std::string& reason, bool permission) {
    std::string text = "The USB unit " + device + " cannot be opened.\n" + reason;
    if (permission) {
        text += "\nInstall the udev rule 70-tq710-hid.rules into /usr/lib/udev/rules.d/ (the "
                "package does so), run sudo udevadm control --reload && sudo udevadm trigger, "
                "then plug the unit in again.";
    }
    return text;
}

} // namespace transport
