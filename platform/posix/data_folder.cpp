#include "data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "owner_check.h"
#include "program_path.h"
#include "user_folders.h"

namespace platform {
namespace {

// Empty when `folder` is a folder this user can write and no other user
// can change; otherwise why not.
std::string Unusable(const std::filesystem::path& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return "data folder " + folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode)) return "data folder " + folder.string() + " is not a folder";
    if (std::string reason = FolderOthersCanChange(folder); !reason.empty()) return "data " + reason;
    if (access(folder.c_str(), W_OK) != 0)
        return "data folder " + folder.string() + " cannot be written: " + std::strerror(errno);
    return {};
}

// Makes `folder` for this user alone when it is missing; empty when it is
// there now, otherwise why not.
std::string MadeWhenMissing(const std::filesystem::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make the data folder " + folder.string() + ": " + std::strerror(errno);
    return {};
}

}  // namespace

DataFolderPlaces ThisProgramsPlaces() { return {ProgramFolder(), UserConfigFolder()}; }

bool IsInstalledProgramFolder(const std::filesystem::path& programFolder) {
    std::error_code error;
    return programFolder.filename() == "bin" &&
           std::filesystem::is_directory(programFolder.parent_path() / "lib" / "dbserver", error);
}

DataFolderChoice DataFolder(const std::filesystem::path& named, const DataFolderPlaces& places) {
    if (!named.empty()) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(named, error);
        if (error) return {named, "data folder " + named.string() + ": " + error.message()};
        return {folder, Unusable(folder)};
    }
    const std::filesystem::path& program = places.programFolder;
    if (!program.empty() && access(program.c_str(), W_OK) == 0 && !IsInstalledProgramFolder(program))
        return {program, {}};

    const std::filesystem::path folder = places.userConfigFolder / "dbserver";
    // The configuration folder itself may be missing for a new user.
    for (const auto& step : {places.userConfigFolder, folder}) {
        if (std::string problem = MadeWhenMissing(step); !problem.empty()) return {folder, problem};
    }
    return {folder, Unusable(folder)};
}

DataFolderChoice DataFolder(const std::filesystem::path& named) { return DataFolder(named, ThisProgramsPlaces()); }

const char* UserDataFolderText() { return "$XDG_CONFIG_HOME/dbserver"; }

}  // namespace platform
