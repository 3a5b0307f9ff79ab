#include "robot_target.h"

#include "catalogue.h"
#include "program_path.h"
#include "user_folders.h"

namespace fs = std::filesystem;

namespace {

bool SameAsciiText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<TRobotTarget> Described(const fs::path& path, std::string& error) {
    TRobotTarget target;
    target.file = path.filename().string();
    const auto series = SeriesOfTargetFile(target.file);
    if (!series) {
        error = path.string() + " is named as no target file is (arm_kondo.xml, arm_robotis.xml, ...)";
        return std::nullopt;
    }
    target.series = *series;
    std::string why;
    target.servos = CountTargetServos(path, why);
    if (!target.servos && !why.empty()) {
        error = why;
        return std::nullopt;
    }
    return target;
}

// The target files in `folder`; empty when it has none or cannot be read.
std::vector<fs::path> TargetFilesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& series : SeriesTable) {
        std::error_code failed;
        const fs::path path = folder / std::string(series.XmlName);
        if (fs::is_regular_file(path, failed)) found.push_back(path);
    }
    return found;
}

}  // namespace

std::optional<std::string> SeriesOfTargetFile(const std::string& fileName) {
    for (const auto& series : SeriesTable)
        if (SameAsciiText(fileName, series.XmlName)) return std::string(series.Title);
    return std::nullopt;
}

std::optional<TRobotTarget> FindRobotTarget(const fs::path& named, const fs::path& dataDir,
                                            const std::vector<fs::path>& defaultFolders, std::string& error) {
    if (!named.empty()) return Described(named, error);
    const std::vector<fs::path> folders = dataDir.empty() ? defaultFolders : std::vector<fs::path>{dataDir};
    for (const auto& folder : folders) {
        const auto found = TargetFilesIn(folder);
        if (found.size() == 1) return Described(found.front(), error);
        if (found.size() > 1) {
            error = "the data folder " + folder.string() + " holds " + std::to_string(found.size()) +
                    " target files; name the robot's with --target FILE";
            return std::nullopt;
        }
    }
    std::string searched;
    for (const auto& folder : folders) searched += (searched.empty() ? "" : ", ") + folder.string();
    error = "no target file in " + searched +
            "; name the robot's with --target FILE, or its data folder with --data-dir DIR";
    return std::nullopt;
}

std::vector<fs::path> DefaultDataFolders() {
    std::vector<fs::path> folders;
    if (const fs::path program = platform::ProgramFolder(); !program.empty()) folders.push_back(program);
    if (const fs::path config = platform::UserConfigFolder(); !config.empty()) folders.push_back(config / "dbserver");
    folders.emplace_back("/var/lib/dbserver");
    return folders;
}
