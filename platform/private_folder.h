#pragma once
// A folder of the user's own where every user may make names (/tmp):
// anybody could have made it first, filled it, or left it open to all, so
// it is used only when it is this user's and nobody else can write it.

#include <filesystem>
#include <string>

namespace platform {

// Empty when `folder` is a folder (not a link to one) that this user owns
// and no other user can write; else why it is not to be used, naming it.
std::string PrivateFolderProblem(const std::filesystem::path& folder);

// Makes `folder` for this user alone when it is missing, then checks it as
// PrivateFolderProblem does.
std::string EnsurePrivateFolder(const std::filesystem::path& folder);

}  // namespace platform
