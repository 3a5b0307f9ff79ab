#pragma once
// The local calendar time of a moment, safely from any thread.

#include <ctime>

namespace platform {

std::tm LocalCalendarTime(std::time_t moment);

}  // namespace platform
