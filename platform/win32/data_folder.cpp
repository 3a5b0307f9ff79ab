#include "data_folder.h"

#include <system_error>

#include "owner_check.h"
#include "program_path.h"
#include "user_folders.h"
#include "win_handles.h"

namespace platform {

namespace {

// Whether a file can be made in `folder`: the access list decides, and
// asking by trying is what tells.
bool CanWrite(const std::filesystem::path& folder) {
    const auto probe = folder / (L".dbserver-probe-" + std::to_wstring(GetCurrentProcessId()));
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool IsFolder(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

// Empty when this user can write `folder` and no other user can change
// it; otherwise why not.
std::string Unusable(const std::filesystem::path& folder) {
    if (std::string reason = FolderOthersCanChange(folder); !reason.empty()) return "data " + reason;
    if (!CanWrite(folder)) return "data folder " + folder.string() + " cannot be written";
    return {};
}

}  // namespace

DataFolderPlaces ThisProgramsPlaces() { return {ProgramFolder(), UserConfigFolder()}; }

bool IsInstalledProgramFolder(const std::filesystem::path& programFolder) {
    return IsFolder(programFolder / ".." / "lib" / "dbserver");
}

DataFolderChoice DataFolder(const std::filesystem::path& named, const DataFolderPlaces& places) {
    if (!named.empty()) {
        std::error_code error;
        const auto folder = std::filesystem::absolute(named, error);
        if (error || !IsFolder(folder)) return {folder, "data folder " + named.string() + " is no folder"};
        return {folder, Unusable(folder)};
    }
    if (IsFolder(places.programFolder) && !IsInstalledProgramFolder(places.programFolder) &&
        CanWrite(places.programFolder))
        return {places.programFolder, {}};
    if (places.userConfigFolder.empty()) return {{}, "no folder for the settings (APPDATA is not set)"};
    const auto folder = places.userConfigFolder / "dbserver";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!IsFolder(folder)) return {folder, "data folder " + folder.string() + " cannot be made"};
    return {folder, Unusable(folder)};
}

DataFolderChoice DataFolder(const std::filesystem::path& named) { return DataFolder(named, ThisProgramsPlaces()); }

const char* UserDataFolderText() { return "%APPDATA%\\dbserver"; }

}  // namespace platform
