// The choice of the data folder, the same on every system over the steps
// of data_folder_parts.h.
#include "data_folder.h"

#include <system_error>

#include "data_folder_parts.h"
#include "program_path.h"
#include "user_folders.h"

namespace platform {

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
        return {folder, data_folder::Unusable(folder)};
    }
    const std::filesystem::path& program = places.programFolder;
    // Asked last: on some systems asking leaves a trace in the folder.
    if (!program.empty() && !IsInstalledProgramFolder(program) && data_folder::CanWrite(program))
        return {program, {}};

    if (places.userConfigFolder.empty())
        return {{}, "no folder for the settings (" + data_folder::NoConfigFolderReason() + ")"};
    const std::filesystem::path folder = places.userConfigFolder / "dbserver";
    // The configuration folder itself may be missing for a new user.
    for (const auto& step : {places.userConfigFolder, folder}) {
        if (std::string problem = data_folder::MadeWhenMissing(step); !problem.empty()) return {folder, problem};
    }
    return {folder, data_folder::Unusable(folder)};
}

DataFolderChoice DataFolder(const std::filesystem::path& named) { return DataFolder(named, ThisProgramsPlaces()); }

}  // namespace platform
