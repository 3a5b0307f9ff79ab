#pragma once
// Reading a whole file that must be a regular one, without ever blocking on
// something else that has its name (a FIFO, a terminal, a device).

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace platform {

struct TFileText {
    std::string text;
    // Empty when the file was read; otherwise why not ("Permission denied",
    // "not a regular file").
    std::string error;
};

struct TReadRules {
    // A larger file is refused before any of it is read.
    std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max();
    // Refuses a file that a user other than this one and root could have
    // changed, or one in a folder such a user can write (owner_check.h).
    bool onlyOwnersFile = false;
};

// Opens without blocking and checks the type of what was opened, so a name
// swapped for something else between the check and the read is never read.
TFileText ReadRegularFile(const std::filesystem::path& path, const TReadRules& rules = {});

// "larger than 16 MB (104857600 bytes)": the refusal of a file over `maxBytes`.
std::string TooLargeText(std::uintmax_t maxBytes, std::uintmax_t size);

}  // namespace platform
