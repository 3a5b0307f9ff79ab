#pragma once
// Whether a user other than this one (and root) could change a folder or a
// file: a program that takes code, settings or logs from a place others can
// write runs their choices with its own rights.

#include <filesystem>
#include <string>

namespace platform {

// Empty when only this process's user and root can change the folder;
// otherwise why not, naming it ("folder /srv/x can be written by other
// users (mode 0777)"). A sticky folder that all can write, as /tmp, is no
// such folder: others can add names to it. A missing folder is refused too.
std::string FolderOthersCanChange(const std::filesystem::path& folder);

// As above for a file and the folder it is in (and, when the name is a
// symbolic link, the folder of the file it leads to). A missing file is
// judged by its folder alone. The reason names a folder, never the file:
// the caller puts the file's name before it.
std::string FileOthersCanChange(const std::filesystem::path& file);

}  // namespace platform
