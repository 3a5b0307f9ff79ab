#pragma once
// The window of dbserver, run until it is closed or SIGINT or SIGTERM
// arrives; the exit code. The window lives in a library of its own,
// dbserver_window.so, loaded only for a run with a window, so that the
// program itself needs no window toolkit; a build without Qt has none.

#include <filesystem>
#include <string>

#include "signals.h"
#include "single_instance.h"

struct TWindowRunOptions {
    std::string blockName;
    // Settings, target files and log files.
    std::filesystem::path dataFolder;
    // Every driver call traced into this file; empty: none.
    std::filesystem::path traceFile;
};

int RunWindow(int argc, char** argv, const TWindowRunOptions& options, platform::TTerminationSignals& termination,
              const platform::TSingleInstance& instance);

// Whether this build has a window to run (installed or not), for --help.
bool BuildHasWindow();

// The window library, looked up as the drivers are (ProgramLibraryFolders),
// and its one entry point, of the type below.
inline constexpr const char* kWindowLibrary = "dbserver_window.so";
inline constexpr const char* kWindowEntry = "DbsRunWindow";
using TRunWindowEntry = int (*)(int argc, char** argv, const TWindowRunOptions& options,
                                platform::TTerminationSignals& termination, const platform::TSingleInstance& instance);

// The entry itself, for a program that links the window in (Windows).
extern "C" int DbsRunWindow(int argc, char** argv, const TWindowRunOptions& options,
                            platform::TTerminationSignals& termination, const platform::TSingleInstance& instance);
