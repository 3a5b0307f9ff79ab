#pragma once
// The data folder: where dbserver keeps its settings file, reads its target
// files and writes its LOG n.TXT files, and where RosterPad edits target
// files. A build tree or a copied program folder keeps them beside the
// program; an installed copy in the user's configuration folder.

#include <filesystem>
#include <string>

namespace platform {

struct TDataFolderChoice {
    std::filesystem::path folder;
    // Empty when the folder can be used; otherwise why not, naming it.
    std::string problem;
};

// Where a program's data folder is looked for.
struct TDataFolderPlaces {
    std::filesystem::path programFolder;     // the program's real folder
    std::filesystem::path userConfigFolder;  // $XDG_CONFIG_HOME, else ~/.config
};

// The places of this process.
TDataFolderPlaces ThisProgramsPlaces();

// True when `programFolder` is the bin/ folder of an installed layout: the
// drivers in ../lib/dbserver beside it (on Windows, where the drivers sit
// beside the programs: the installer's file kInstalledMarker there). Such a
// folder is the system's (/usr/bin, Program Files), even for a user who can
// write it.
inline constexpr const char* kInstalledMarker = "dbserver-installed.txt";
bool IsInstalledProgramFolder(const std::filesystem::path& programFolder);

// The data folder:
// - `named` (--data-dir) when given: an existing folder this user can
//   write and no other user can change; a relative name is taken from the
//   current folder;
// - else the program's folder, when this user can write it and it is no
//   installed copy's;
// - else <userConfigFolder>/dbserver, made (mode 0700) when missing, and
//   refused when it is no folder, cannot be written, or another user could
//   change it.
TDataFolderChoice DataFolder(const std::filesystem::path& named, const TDataFolderPlaces& places);

// The same for this process.
TDataFolderChoice DataFolder(const std::filesystem::path& named = {});

// The data folder in the user's configuration folder as the system's users
// write it, for help texts: "$XDG_CONFIG_HOME/dbserver".
const char* UserDataFolderText();

}  // namespace platform
