#include "window_run.h"

// Windows: the window is part of the program (over a static Qt), so that
// nothing but the driver DLLs needs to sit beside it.
int RunWindow(int argc, char** argv, const TWindowRunOptions& options, platform::TTerminationSignals& termination,
              const platform::TSingleInstance& instance) {
    return DbsRunWindow(argc, argv, options, termination, instance);
}

bool BuildHasWindow() { return true; }
