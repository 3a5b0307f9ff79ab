#pragma once
// Reading a whole file that must be a regular one, without ever blocking on
// something else that has its name (a FIFO, a terminal, a device).

#include <filesystem>
#include <string>

namespace platform {

struct TFileText {
    std::string text;
    // Empty when the file was read; otherwise why not ("Permission denied",
    // "not a regular file").
    std::string error;
};

// Opens without blocking and checks the type of what was opened, so a name
// swapped for something else between the check and the read is never read.
TFileText ReadRegularFile(const std::filesystem::path& path);

}  // namespace platform
