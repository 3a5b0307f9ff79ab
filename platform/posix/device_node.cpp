#include "device_node.h"

#include <filesystem>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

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

}  // namespace platform
