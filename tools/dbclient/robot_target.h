#pragma once
// Which robot the server drives, as poses and recordings name it: its target
// file's name and series. dbclient finds the file as the server does: named
// with --target, else the one target file of the data folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TRobotTarget {
    std::string file;    // the file's name, no folder: "arm_kondo.xml"
    std::string series;  // "KONDO KRS Series"
    // How many servos the file lists (indices 0 to count-1); nullopt where
    // this build reads no target files.
    std::optional<int> servos;
};

// The series whose target file has this name (ASCII case ignored), or
// nullopt.
std::optional<std::string> SeriesOfTargetFile(const std::string& fileName);

// The target file `named` when given; else the one target file in `dataDir`
// when given; else in the folders where the server keeps its data by
// default (`defaultFolders`, in order: the first that holds one). nullopt
// with the reason in `error` when there is none, or more than one in a
// folder.
std::optional<TRobotTarget> FindRobotTarget(const std::filesystem::path& named, const std::filesystem::path& dataDir,
                                            const std::vector<std::filesystem::path>& defaultFolders,
                                            std::string& error);

// The server's default data folders for this program: its own folder, the
// user's ($XDG_CONFIG_HOME/dbserver), and the service's.
std::vector<std::filesystem::path> DefaultDataFolders();

// How many servos the target file at `path` lists; nullopt with the reason
// when it cannot be read, or where this build reads no target files
// (robot_target_devices*.cpp).
std::optional<int> CountTargetServos(const std::filesystem::path& path, std::string& error);
