#include "thread_priority.h"

#include <windows.h>

namespace platform {

namespace {
thread_local int previous = THREAD_PRIORITY_ERROR_RETURN;
}

bool RaiseThreadPriority() {
    const int now = GetThreadPriority(GetCurrentThread());
    if (now == THREAD_PRIORITY_ERROR_RETURN) return false;
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST)) return false;
    if (previous == THREAD_PRIORITY_ERROR_RETURN) previous = now;
    return true;
}

void RestoreThreadPriority() {
    if (previous == THREAD_PRIORITY_ERROR_RETURN) return;
    SetThreadPriority(GetCurrentThread(), previous);
    previous = THREAD_PRIORITY_ERROR_RETURN;
}

}  // namespace platform
