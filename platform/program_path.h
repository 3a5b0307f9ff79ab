#pragma once
// Where the running program file lives.

#include <filesystem>

namespace platform {

// Folder of the running executable; the current folder if it cannot be told.
std::filesystem::path ProgramFolder();

// File name of the running executable without its folder.
std::filesystem::path ProgramFileName();

}  // namespace platform
