#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data_folder.h"
#include "data_folder_parts.h"
#include "owner_check.h"

namespace platform {
namespace data_folder {

bool CanWrite(const std::filesystem::path& folder) { return access(folder.c_str(), W_OK) == 0; }

std::string Unusable(const std::filesystem::path& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return "data folder " + folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode)) return "data folder " + folder.string() + " is not a folder";
    if (std::string reason = FolderOthersCanChange(folder); !reason.empty()) return "data " + reason;
    if (access(folder.c_str(), W_OK) != 0)
        return "data folder " + folder.string() + " cannot be written: " + std::strerror(errno);
    return {};
}

std::string MadeWhenMissing(const std::filesystem::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make the data folder " + folder.string() + ": " + std::strerror(errno);
    return {};
}

// Never empty here: the home folder, else "/", stands in.
std::string NoConfigFolderReason() { return "no home folder"; }

}  // namespace data_folder

const char* UserDataFolderText() { return "$XDG_CONFIG_HOME/dbserver"; }

}  // namespace platform
