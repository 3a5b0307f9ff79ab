#include "folder_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "owner_check_stat.h"

namespace platform {
namespace {

// The most links followed, as the kernel's own limit for a path.
constexpr int kMaxLinks = 40;

bool IsTrustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

// Why `entry` must not be taken from the folder `parent` (both as lstat
// saw them); empty when it may.
std::string WhyNotThrough(const std::filesystem::path& parentPath, const struct stat& parent,
                          const std::filesystem::path& entryPath, const struct stat& entry) {
    const std::string reason = OthersCanChange(parent);
    if (reason.empty()) return {};
    const bool stickyForAll = (parent.st_mode & S_ISVTX) != 0 && IsTrustedOwner(parent.st_uid);
    if (stickyForAll && reason.rfind("can be written", 0) == 0) {
        if (IsTrustedOwner(entry.st_uid)) return {};
        return "folder " + parentPath.string() + " on its path " + reason + ", and " + entryPath.string() +
               " in it belongs to another user (uid " + std::to_string(entry.st_uid) + ")";
    }
    return "folder " + parentPath.string() + " on its path " + reason;
}

}  // namespace

TResolvedFolder ResolveFolderPath(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return {folder, folder.string() + ": " + error.message()};

    // What is left to walk, the next name last.
    std::vector<std::string> pending;
    const auto push = [&pending](const std::filesystem::path& path) {
        std::vector<std::string> names;
        for (const auto& name : path.relative_path()) names.push_back(name.string());
        pending.insert(pending.end(), names.rbegin(), names.rend());
    };
    push(absolute);

    std::filesystem::path at = "/";
    struct stat atStatus {};
    if (lstat("/", &atStatus) != 0) return {folder, std::string("/: ") + std::strerror(errno)};
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // `at` holds no link, so its parent is the folder above it.
            at = at.parent_path();
            if (lstat(at.c_str(), &atStatus) != 0) return {folder, at.string() + ": " + std::strerror(errno)};
            continue;
        }
        const std::filesystem::path next = at / name;
        // The last name may be anything: the caller judges it.
        const bool last = std::all_of(pending.begin(), pending.end(),
                                      [](const std::string& rest) { return rest.empty() || rest == "."; });
        struct stat status {};
        if (lstat(next.c_str(), &status) != 0) {
            if (last && errno == ENOENT) return {next, {}};
            return {folder, next.string() + ": " + std::strerror(errno)};
        }
        if (std::string reason = WhyNotThrough(at, atStatus, next, status); !reason.empty()) return {folder, reason};
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMaxLinks) return {folder, next.string() + ": " + std::strerror(ELOOP)};
            std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
            const ssize_t length = readlink(next.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size())
                return {folder, next.string() + ": the link cannot be read"};
            const std::filesystem::path leadsTo(std::string(target.data(), static_cast<std::size_t>(length)));
            if (leadsTo.is_absolute()) {
                at = "/";
                lstat("/", &atStatus);
            }
            push(leadsTo);
            continue;
        }
        if (!S_ISDIR(status.st_mode) && !last) return {folder, next.string() + " is not a folder"};
        at = next;
        atStatus = status;
    }
    return {at, {}};
}

}  // namespace platform
