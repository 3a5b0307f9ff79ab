// The choice of the data folder, the same on every system over the steps
// of data_folder_parts.h.
#include "data_folder.h"

#include <system_error>

#include "data_folder_parts.h"
#include "folder_path.h"
#include "program_path.h"
#include "user_folders.h"

namespace platform {
namespace {

// The folder resolved once, so that the run goes on with the real folder
// however the links of the path change, and judged with every folder on
// the way to it.
TDataFolderChoice Resolved(const std::filesystem::path& folder) {
    const TResolvedFolder resolved = ResolveFolderPath(folder);
    if (!resolved.problem.empty()) return {folder, "data folder " + folder.string() + ": " + resolved.problem};
    return {resolved.real, data_folder::Unusable(resolved.real)};
}

}  // namespace

TDataFolderPlaces ThisProgramsPlaces() { return {ProgramFolder(), UserConfigFolder()}; }

// Linux: bin/ with ../lib/dbserver. Windows, where the drivers sit beside
// the programs: the file the installer leaves there (Program Files can be
// written by an administrator, and by anyone under wine).
bool IsInstalledProgramFolder(const std::filesystem::path& programFolder) {
    std::error_code error;
    if (std::filesystem::is_regular_file(programFolder / kInstalledMarker, error)) return true;
    return programFolder.filename() == "bin" &&
           std::filesystem::is_directory(programFolder.parent_path() / "lib" / "dbserver", error);
}

TDataFolderChoice DataFolder(const std::filesystem::path& named, const TDataFolderPlaces& places) {
    if (!named.empty()) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(named, error);
        if (error) return {named, "data folder " + named.string() + ": " + error.message()};
        return Resolved(folder);
    }
    const std::filesystem::path& program = places.programFolder;
    // Asked last: on some systems asking leaves a trace in the folder.
    if (!program.empty() && !IsInstalledProgramFolder(program) && data_folder::CanWrite(program)) {
        // The program's own files are judged by the loader; the folders above
        // it decide who else could put files there.
        const TResolvedFolder resolved = ResolveFolderPath(program);
        if (!resolved.problem.empty()) return {program, "data folder " + program.string() + ": " + resolved.problem};
        return {resolved.real, {}};
    }

    if (places.userConfigFolder.empty())
        return {{}, "no folder for the settings (" + data_folder::NoConfigFolderReason() + ")"};
    const std::filesystem::path folder = places.userConfigFolder / "dbserver";
    // The configuration folder itself may be missing for a new user.
    for (const auto& step : {places.userConfigFolder, folder}) {
        if (std::string problem = data_folder::MadeWhenMissing(step); !problem.empty()) return {folder, problem};
    }
    return Resolved(folder);
}

TDataFolderChoice DataFolder(const std::filesystem::path& named) { return DataFolder(named, ThisProgramsPlaces()); }

}  // namespace platform
