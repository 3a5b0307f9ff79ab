#include "private_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "owner_check_stat.h"

namespace platform {

std::string PrivateFolderProblem(const std::filesystem::path& folder) {
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0) return folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return folder.string() + " is not a folder";
    if (st.st_uid != getuid()) return folder.string() + " is owned by user " + std::to_string(st.st_uid);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return folder.string() + " " + WritableByOthers(st);
    return {};
}

std::string EnsurePrivateFolder(const std::filesystem::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return "cannot make " + folder.string() + ": " + std::strerror(errno);
    }
    return PrivateFolderProblem(folder);
}

}  // namespace platform
