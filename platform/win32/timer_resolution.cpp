#include "timer_resolution.h"

#include <windows.h>
#include <timeapi.h>

namespace platform {

TimerResolution::TimerResolution() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

TimerResolution::~TimerResolution() {
    if (raised_) timeEndPeriod(1);
}

}  // namespace platform
