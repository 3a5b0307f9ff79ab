#include "device_node.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

bool IsTerminalDevice(const std::string& path) {
    struct stat node {};
    if (path.empty() || stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return false;
    // Pseudo-terminals live in their own file system and nowhere else.
    struct statfs fs {};
    if (statfs(path.c_str(), &fs) == 0 && fs.f_type == DEVPTS_SUPER_MAGIC) return true;
    // Every other terminal is a device of the "tty" class.
    const std::filesystem::path subsystem = "/sys/dev/char/" + std::to_string(major(node.st_rdev)) + ":" +
                                            std::to_string(minor(node.st_rdev)) + "/subsystem";
    std::error_code error;
    const auto kind = std::filesystem::read_symlink(subsystem, error);
    return !error && kind.filename() == "tty";
}

std::string DevicePathOfPortText(const std::string& text) {
    return text.find('/') != std::string::npos ? text : std::string();
}

const char* PortPathText() { return "the path of a terminal device"; }

namespace {

// The group's name; its number where it has none.
std::string GroupName(gid_t gid) {
    std::vector<char> buffer(1024);
    group entry{};
    group* found = nullptr;
    while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 65536) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr ? std::string(found->gr_name) : std::to_string(gid);
}

}  // namespace

TDeviceNodeProblem CheckDeviceNode(const std::string& path) {
    struct stat node {};
    if (stat(path.c_str(), &node) != 0) return {errno, {}};
    if (S_ISDIR(node.st_mode)) return {EISDIR, {}};
    if (!IsTerminalDevice(path)) return {ENOTTY, {}};
    // As the open would be checked: by the effective user and groups.
    if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return {};
    TDeviceNodeProblem problem{errno, {}};
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    if (problem.error == EACCES && (node.st_mode & kGroupReadWrite) == kGroupReadWrite) {
        problem.group = GroupName(node.st_gid);
    }
    return problem;
}

bool TerminalClaimedByAnother(const std::string& path) {
    if (geteuid() == 0) return false;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY;
    close(fd);
    return false;
}

}  // namespace platform
