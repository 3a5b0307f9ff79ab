#include "owner_check.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "owner_check_stat.h"

namespace platform {

namespace {

// A group that is its owner's alone: the owner's primary group, named after
// the owner, with no member but the owner. Systems that give each user such
// a group set umask 002, so a build tree there is group-writable and still
// private.
bool IsPrivateGroupOf(uid_t owner, gid_t group) {
    std::vector<char> buffer(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    if (getpwuid_r(owner, &user, buffer.data(), buffer.size(), &foundUser) != 0 || foundUser == nullptr) return false;
    if (user.pw_gid != group) return false;
    std::vector<char> groupBuffer(16384);
    struct group entry {};
    struct group* foundGroup = nullptr;
    if (getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 || foundGroup == nullptr)
        return false;
    if (std::strcmp(entry.gr_name, user.pw_name) != 0) return false;
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
        if (std::strcmp(*member, user.pw_name) != 0) return false;
    return true;
}

}  // namespace

std::string OthersCanChange(const struct stat& status) {
    if (status.st_uid != geteuid() && status.st_uid != 0)
        return "belongs to another user (uid " + std::to_string(status.st_uid) + ")";
    const bool groupIsOthers = (status.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOf(status.st_uid, status.st_gid);
    if ((status.st_mode & S_IWOTH) != 0 || groupIsOthers) return WritableByOthers(status);
    return {};
}

std::string WritableByOthers(const struct stat& status) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return std::string("can be written by other users (mode ") + mode + ")";
}

std::string FolderOthersCanChange(const std::filesystem::path& folder) {
    const std::filesystem::path shown = folder.empty() ? "." : folder;
    struct stat status {};
    if (stat(shown.c_str(), &status) != 0) return "folder " + shown.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode)) return shown.string() + " is not a folder";
    const std::string reason = OthersCanChange(status);
    return reason.empty() ? reason : "folder " + shown.string() + " " + reason;
}

std::string FileOthersCanChange(const std::filesystem::path& file) {
    if (std::string reason = FolderOthersCanChange(file.parent_path()); !reason.empty()) return reason;
    std::error_code error;
    if (std::filesystem::is_symlink(file, error)) {
        const std::filesystem::path target = std::filesystem::weakly_canonical(file, error);
        if (error) return file.string() + ": " + error.message();
        if (std::string reason = FolderOthersCanChange(target.parent_path()); !reason.empty()) return reason;
    }
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) {
        if (errno == ENOENT) return {};
        return file.string() + ": " + std::strerror(errno);
    }
    return OthersCanChange(status);
}

}  // namespace platform
