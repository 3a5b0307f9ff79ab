#include "process_alive.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {

bool ProcessExists(int pid) {
    if (pid <= 0) return false;
    // Signal 0 is only checked, never sent.
    return kill(pid, 0) == 0 || errno != ESRCH;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

}  // namespace platform
