#pragma once
// A program of the build (with dbserver's window library) copied into a
// fresh folder of its own, where it
// keeps its settings, with a private runtime folder for its lock and a
// private block name: a run that touches nothing of the machine's.

#include <filesystem>

#include "common/block_names.h"
#include "common/virtual_ports.h"

class TProgramFolder {
public:
    explicit TProgramFolder(const std::filesystem::path& original) : program(folder / original.filename().string()) {
        std::filesystem::copy_file(original, program);
#ifdef WINDOW_LIBRARY
        // dbserver's window is a library beside it.
        std::filesystem::copy_file(WINDOW_LIBRARY, folder / std::filesystem::path(WINDOW_LIBRARY).filename());
#endif
    }

    TPrivateRuntimeDir runtime;
    TBlockNameGuard block;
    TTempDir folder;
    const std::filesystem::path program;
    // dbserver's, named after the program file.
    const std::filesystem::path settings = folder / "Dbserver.ini";
};
