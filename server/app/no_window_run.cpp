#include <cstdio>

#include "window_run.h"

int RunWindow(int, char**, const TWindowRunOptions&, platform::TerminationSignals&, const platform::SingleInstance&) {
    std::fputs("dbserver: this build has no window; run it with --headless\n", stderr);
    return 1;
}
