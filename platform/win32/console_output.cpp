#include "console_output.h"

#include <cstdio>

#include "win_handles.h"

namespace platform {

namespace {

bool Usable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

// Streams the starter handed over (a pipe, a file, a console under wine)
// are kept; only missing ones are taken from the parent's console, which
// also brings its Ctrl+C and close events to this process.
void UseParentConsole() {
    const bool output = Usable(STD_OUTPUT_HANDLE);
    const bool error = Usable(STD_ERROR_HANDLE);
    if (output && error) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!output && std::freopen("CONOUT$", "w", stdout) != nullptr) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    if (!error && std::freopen("CONOUT$", "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void CloseOwnConsole() {
    if (GetConsoleWindow() == nullptr) return;
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

}  // namespace platform
