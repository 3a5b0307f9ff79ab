#pragma once
// A file made new for writing, never one that is there already: a log file
// must not overwrite a file that appeared after its name was chosen.

#include <cstdio>
#include <filesystem>

namespace platform {

// The new file open for writing; nullptr with errno set when the name is
// taken (EEXIST) or the file cannot be made.
std::FILE* CreateNewFile(const std::filesystem::path& path);

}  // namespace platform
