#pragma once
// Where the running program file lives, and where it takes its libraries.

#include <filesystem>
#include <vector>

namespace platform {

// Folder of the running executable; the current folder if it cannot be told.
std::filesystem::path ProgramFolder();

// File name of the running executable without its folder.
std::filesystem::path ProgramFileName();

// The folders of the program's own RUNPATH, in order, $ORIGIN standing for
// the program's real folder (links resolved): $ORIGIN and
// $ORIGIN/../lib/dbserver for the shipped programs. A folder that is not
// absolute (an empty entry, "."), and so would be the current folder, is
// left out. Neither LD_LIBRARY_PATH nor the system's folders are among
// them: a driver is the program's own choice, not its environment's.
std::vector<std::filesystem::path> ProgramLibraryFolders();

}  // namespace platform
