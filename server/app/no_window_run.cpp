#include <cstdio>

#include "window_run.h"

int RunWindow(int, char**, const TWindowRunOptions&, platform::TTerminationSignals&, const platform::TSingleInstance&) {
    std::fputs("dbserver: this build has no window; run it with --headless\n", stderr);
    return 1;
}

bool BuildHasWindow() { return false; }
