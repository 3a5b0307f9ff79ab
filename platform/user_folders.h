#pragma once
// Per-user folders of the desktop.

#include <filesystem>

namespace platform {

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else the home folder's ".config".
std::filesystem::path UserConfigFolder();

}  // namespace platform
