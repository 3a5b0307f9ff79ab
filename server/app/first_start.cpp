#include "first_start.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "config_loader.h"
#include "driver_api.h"
#include "program_path.h"
#include "target_series.h"

namespace {

// What makes a target file: the editor, and for a series on a serial port
// the scan of its bus.
std::string MakersOf(const TTargetSeries& series, const std::filesystem::path& folder) {
    std::string text = "RosterPad --dir " + folder.string() + " makes one";
    if (!series.networkPort)
        text += "; so does dbserver --scan --target \"" + std::string(series.text) + "\" --port PORT --write-target";
    return text;
}

// Where the target file is, or is expected and how it is made.
std::string TargetFileClause(const TTargetSeries& series, const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / TargetFileNameOf(series.base);
    std::error_code error;
    if (std::filesystem::exists(file, error)) return "its target file is " + file.string();
    return "its target file is expected at " + file.string() + " (" + MakersOf(series, folder) + ")";
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string FirstStartHint(int chosen, const std::filesystem::path& folder, TChooser chooser,
                           const std::function<bool(const std::string& driverFile)>& installed) {
    std::vector<const TTargetSeries*> found;
    for (const TTargetSeries& series : kTargetSeries)
        if (installed(DriverFileName(series.base))) found.push_back(&series);
    const bool chosenInstalled = chosen >= 0 && static_cast<std::size_t>(chosen) < kTargetSeries.size() &&
                                 std::find(found.begin(), found.end(), &kTargetSeries[chosen]) != found.end();
    // Its driver is there: only the file is missing.
    if (chosenInstalled)
        return Quoted(kTargetSeries[chosen].text) + ": " + TargetFileClause(kTargetSeries[chosen], folder);
    if (found.empty()) {
        std::string folders;
        for (const auto& libraries : platform::ProgramLibraryFolders())
            folders += (folders.empty() ? "" : ", ") + libraries.string();
        return "no target series has its driver installed (looked in " + folders + ")";
    }
    const std::string how = chooser == TChooser::Option ? "--target" : "the Target list";
    if (found.size() == 1) {
        const TTargetSeries& series = *found.front();
        return "a driver is installed for " + Quoted(series.text) + ": " +
               (chooser == TChooser::Option ? how + " " + Quoted(series.text) : how) + " chooses it, and " +
               TargetFileClause(series, folder);
    }
    std::string names;
    for (const TTargetSeries* series : found) names += (names.empty() ? "" : ", ") + Quoted(series->text);
    return "drivers are installed for " + names + ": " + how + " chooses one, and its target file is expected in " +
           folder.string() + " (RosterPad --dir " + folder.string() + " makes one; so does dbserver --scan --target " +
           "TEXT --port PORT --write-target)";
}

bool WantsFirstStartHint(const TTargetChange& target) {
    return target.driver == TDriverBind::NotLoaded || target.driver == TDriverBind::LacksEntry ||
           target.config.status == TTargetLoadStatus::FileMissing;
}

bool DriverInstalled(const std::string& driverFile) {
    for (const auto& folder : platform::ProgramLibraryFolders()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / driverFile, error)) return true;
    }
    return false;
}
