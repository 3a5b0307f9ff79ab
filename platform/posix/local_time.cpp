#include "local_time.h"

namespace platform {

std::tm LocalCalendarTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

}  // namespace platform
