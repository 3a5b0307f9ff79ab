#pragma once
// The window of dbserver, run until it is closed or SIGINT or SIGTERM
// arrives; the exit code. A build without Qt has no window and says so.

#include <filesystem>
#include <string>

#include "signals.h"
#include "single_instance.h"

struct TWindowRunOptions {
    std::string blockName;
    // Settings, target files and log files.
    std::filesystem::path dataFolder;
};

int RunWindow(int argc, char** argv, const TWindowRunOptions& options, platform::TerminationSignals& termination,
              const platform::SingleInstance& instance);
