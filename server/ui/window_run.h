#pragma once
// The window of dbserver, run until it is closed or SIGINT or SIGTERM
// arrives; the exit code. A build without Qt has no window and says so.

#include <string>

#include "signals.h"
#include "single_instance.h"

int RunWindow(int argc, char** argv, const std::string& blockName, platform::TerminationSignals& termination,
              const platform::SingleInstance& instance);
