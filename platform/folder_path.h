#pragma once
// The real folder a path leads to, and whether anyone but this user and
// root could change where it leads: a folder of another user's on the way,
// or one that others can write, lets them put a link or a folder of their
// choice under a name of the path, before the run or during it.

#include <filesystem>
#include <string>

namespace platform {

struct TResolvedFolder {
    // The path with every link resolved; the given path when it could not be.
    std::filesystem::path real;
    // Empty when every folder on the way, from the root down, is this
    // user's or root's and no other user can write it; otherwise why not,
    // naming that folder. A sticky folder that all may write (/tmp) may be
    // passed, to a folder of this user's or root's, as nobody else can
    // rename or remove those. The last folder is not judged here. Windows
    // takes the path as given (see win32/folder_path.cpp).
    std::string problem;
};

TResolvedFolder ResolveFolderPath(const std::filesystem::path& folder);

}  // namespace platform
