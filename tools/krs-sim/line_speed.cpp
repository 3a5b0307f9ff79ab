// Apart from the rest: the kernel's termios2 headers clash with the C
// library's <termios.h>.

#include "line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace krs_sim {

int32_t LineRate(int fd) {
    // The kernel keeps the rate itself beside the speed code, for every rate.
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) == 0) return static_cast<int32_t>(settings.c_ospeed);
    // qemu-user passes no termios2 through; the standard codes still come.
    return LineRateOfCode(fd);
}

}  // namespace krs_sim
