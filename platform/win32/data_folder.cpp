#include <system_error>

#include "data_folder.h"
#include "data_folder_parts.h"
#include "owner_check.h"
#include "win_handles.h"

namespace platform {
namespace data_folder {

// The access list decides, and asking by trying is what tells.
bool CanWrite(const std::filesystem::path& folder) {
    const auto probe = folder / (L".dbserver-probe-" + std::to_wstring(GetCurrentProcessId()));
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

std::string Unusable(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return "data folder " + folder.string() + " is no folder";
    if (std::string reason = FolderOthersCanChange(folder); !reason.empty()) return "data " + reason;
    if (!CanWrite(folder)) return "data folder " + folder.string() + " cannot be written";
    return {};
}

std::string MadeWhenMissing(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return "data folder " + folder.string() + " cannot be made";
    return {};
}

std::string NoConfigFolderReason() { return "APPDATA is not set"; }

}  // namespace data_folder

const char* UserDataFolderText() { return "%APPDATA%\\dbserver"; }

}  // namespace platform
