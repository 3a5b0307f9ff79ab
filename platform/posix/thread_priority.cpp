#include "thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Linux keeps a nice value per thread, addressed by the thread's ID.
// Two steps, as the highest normal priority stands above normal elsewhere.
constexpr int kRaise = 2;

thread_local bool raised = false;
thread_local int previous_nice = 0;

}  // namespace

bool RaiseThreadPriority() {
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (nice == -1 && errno != 0) return false;
    if (setpriority(PRIO_PROCESS, self, nice - kRaise) != 0) return false;
    raised = true;
    previous_nice = nice;
    return true;
}

void RestoreThreadPriority() {
    if (!raised) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), previous_nice);
    raised = false;
}

}  // namespace platform
