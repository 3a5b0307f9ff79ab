#pragma once
// Per-user folders of the desktop.

#include <filesystem>

namespace platform {

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else the home folder's ".config".
std::filesystem::path UserConfigFolder();

// The user's runtime folder, $XDG_RUNTIME_DIR when it is an absolute path;
// empty when there is none.
std::filesystem::path UserRuntimeFolder();

}  // namespace platform
