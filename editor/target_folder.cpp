#include "target_folder.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

TTargetFolder NotUsable(std::string problem) { return {{}, std::move(problem)}; }

}  // namespace

TTargetFolder OpenTargetFolder(const fs::path& given) {
    const fs::path folder = given.empty() ? fs::path(".") : given;
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    // A file on the way ("file/x") is the same mistake as a file in its place.
    if (error == std::errc::not_a_directory) return NotUsable("not a folder");
    if (status.type() == fs::file_type::not_found) return NotUsable("no such folder");
    if (error) return NotUsable("cannot be read: " + error.message());
    if (!fs::is_directory(status)) return NotUsable("not a folder");
    // The files in it are looked up (search) and the folder is listed (read).
    (void)fs::status(folder / ".", error);
    if (!error) {
        const fs::directory_iterator listing(folder, error);
    }
    if (error) return NotUsable("cannot be read: " + error.message());
    fs::path path = fs::canonical(folder, error);
    if (error) return NotUsable("cannot be read: " + error.message());
    return {std::move(path), {}};
}

TTargetFolder DefaultTargetFolder(const platform::TDataFolderPlaces& places) {
    if (!platform::IsInstalledProgramFolder(places.programFolder)) return OpenTargetFolder({});
    platform::TDataFolderChoice data = platform::DataFolder({}, places);
    if (!data.problem.empty()) return NotUsable(std::move(data.problem));
    return OpenTargetFolder(data.folder);
}
