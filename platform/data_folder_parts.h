#pragma once
// The steps of the data folder's choice that each system does its own way;
// the choice itself (data_folder.cpp) is the same everywhere.

#include <filesystem>
#include <string>

namespace platform::data_folder {

// Whether this user can make files in `folder`.
bool CanWrite(const std::filesystem::path& folder);

// Empty when `folder` is a folder this user can write and no other user
// can change; otherwise why not, naming it.
std::string Unusable(const std::filesystem::path& folder);

// Makes `folder` (one level, for this user alone) when it is missing; empty
// when it is there now, otherwise why not.
std::string MadeWhenMissing(const std::filesystem::path& folder);

// Why the user's configuration folder is not known, when it is empty.
std::string NoConfigFolderReason();

}  // namespace platform::data_folder
