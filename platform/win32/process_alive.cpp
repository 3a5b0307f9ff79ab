#include "process_alive.h"

#include <windows.h>

namespace platform {

bool ProcessExists(int pid) {
    if (pid <= 0) return false;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    // No such process; one that may not be opened exists.
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

int CurrentProcessId() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace platform
