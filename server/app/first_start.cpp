#include "first_start.h"

#include <system_error>

#include "config_loader.h"
#include "driver_api.h"
#include "program_path.h"
#include "target_series.h"

namespace {

std::string TargetFileClause(const TTargetSeries& series, const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / TargetFileNameOf(series.base);
    std::error_code error;
    if (std::filesystem::exists(file, error)) return "its target file is " + file.string();
    return "its target file is expected at " + file.string() + " (RosterPad --dir " + folder.string() +
           " makes one)";
}

}  // namespace

std::string FirstStartHint(int chosen, const std::filesystem::path& folder,
                           const std::function<bool(const std::string& driverFile)>& installed) {
    std::string text;
    for (std::size_t i = 0; i < kTargetSeries.size(); ++i) {
        const TTargetSeries& series = kTargetSeries[i];
        if (!installed(DriverFileName(series.base))) continue;
        const std::string name(series.text);
        text += text.empty() ? "" : "; ";
        if (static_cast<int>(i) == chosen) {
            text += "the driver of \"" + name + "\" is installed, and " + TargetFileClause(series, folder);
        } else {
            text += "a driver is installed for \"" + name + "\": --target \"" + name + "\" chooses it, and " +
                    TargetFileClause(series, folder);
        }
    }
    if (text.empty()) {
        std::string folders;
        for (const auto& libraries : platform::ProgramLibraryFolders())
            folders += (folders.empty() ? "" : ", ") + libraries.string();
        return "no target series has its driver installed (looked in " + folders + ")";
    }
    return text;
}

bool DriverInstalled(const std::string& driverFile) {
    for (const auto& folder : platform::ProgramLibraryFolders()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / driverFile, error)) return true;
    }
    return false;
}
