#pragma once
// The folder in which RosterPad reads and writes the target files, as its
// command line names it.

#include <filesystem>
#include <string>

#include "data_folder.h"

struct TTargetFolder {
    // Absolute, with links resolved; empty when the folder cannot be used.
    std::filesystem::path path;
    // Why it cannot be used ("no such folder", ...); empty when it can.
    std::string problem;
};

// `given` empty: the current folder. A folder that is missing, is no folder,
// or cannot be read and searched cannot be used.
TTargetFolder OpenTargetFolder(const std::filesystem::path& given);

// The folder when --dir is left out: an installed copy edits the data folder
// of an installed server, so a file saved from the desktop menu lands where
// the server reads it; any other copy the current folder.
TTargetFolder DefaultTargetFolder(const platform::TDataFolderPlaces& places);
