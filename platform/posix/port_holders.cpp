#include "port_holders.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The pseudo-terminal numbers whose master side a process holds, from the
// "tty-index" line of each master's descriptor information.
std::set<int> MastersHeld(const fs::path& process) {
    std::set<int> masters;
    std::error_code error;
    for (fs::directory_iterator it(process / "fd", error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const fs::path target = fs::read_symlink(it->path(), ignored);
        if (target != "/dev/ptmx" && target != "/dev/pts/ptmx") continue;
        std::ifstream info(process / "fdinfo" / it->path().filename());
        for (std::string line; std::getline(info, line);) {
            constexpr std::string_view kKey = "tty-index:";
            if (line.rfind(kKey, 0) != 0) continue;
            const std::string_view digits = std::string_view(line).substr(kKey.size());
            const auto start = digits.find_first_not_of(" \t");
            int index = -1;
            if (start != std::string_view::npos)
                std::from_chars(digits.data() + start, digits.data() + digits.size(), index);
            if (index >= 0) masters.insert(index);
        }
    }
    return masters;
}

bool HoldsDevice(const fs::path& process, dev_t device) {
    std::error_code error;
    for (fs::directory_iterator it(process / "fd", error), end; !error && it != end; it.increment(error)) {
        struct stat node {};
        if (stat(it->path().c_str(), &node) == 0 && S_ISCHR(node.st_mode) && node.st_rdev == device) return true;
    }
    return false;
}

std::string ProgramName(const fs::path& process) {
    std::ifstream comm(process / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The number N of /dev/pts/N; -1 for any other device.
int PseudoTerminalNumber(const std::string& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error || real.parent_path() != "/dev/pts") return -1;
    const std::string name = real.filename().string();
    int number = -1;
    const auto [end, problem] = std::from_chars(name.data(), name.data() + name.size(), number);
    return problem == std::errc() && end == name.data() + name.size() ? number : -1;
}

}  // namespace

std::vector<TPortHolder> OtherHoldersOf(const std::string& path) {
    std::vector<TPortHolder> holders;
    struct stat node {};
    if (stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return holders;
    const int pseudoTerminal = PseudoTerminalNumber(path);
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        if (!HoldsDevice(it->path(), node.st_rdev)) continue;
        if (pseudoTerminal >= 0 && MastersHeld(it->path()).count(pseudoTerminal) != 0) continue;
        holders.push_back({std::stoi(pid), ProgramName(it->path())});
    }
    return holders;
}

}  // namespace platform
