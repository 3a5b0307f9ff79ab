#include "timer_resolution.h"

namespace platform {

TimerResolution::TimerResolution() : raised_(true) {}

TimerResolution::~TimerResolution() = default;

}  // namespace platform
