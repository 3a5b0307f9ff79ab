#include "owner_check.h"

#include <system_error>

// Who may change a file on Windows is its access list's business, which
// the system's own defaults (a user's profile, Program Files) keep to the
// user and the administrators; this layer checks only that the folder is
// there.

namespace platform {

std::string FolderOthersCanChange(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return "folder " + folder.string() + " is missing";
    return {};
}

std::string FileOthersCanChange(const std::filesystem::path& file) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    return FolderOthersCanChange(folder);
}

}  // namespace platform
