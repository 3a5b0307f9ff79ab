// Arbitrary line rates through termios2, and the rates a terminal reports.
// The kernel's termios2 headers clash with the C library's <termios.h>, so
// this file is kept apart.

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

#include "serial_port.h"

namespace osprey {

bool ApplyArbitraryBaudrate(int fd, int32_t baud) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return false;
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = static_cast<speed_t>(baud);
    settings.c_ospeed = static_cast<speed_t>(baud);
    return ioctl(fd, TCSETS2, &settings) == 0;
}

bool ReadLineSpeeds(int fd, TLineSpeeds& speeds) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return false;
    speeds.input = static_cast<int32_t>(settings.c_ispeed);
    speeds.output = static_cast<int32_t>(settings.c_ospeed);
    speeds.inputCode = (settings.c_cflag >> IBSHIFT) & CBAUD;
    speeds.outputCode = settings.c_cflag & CBAUD;
    return true;
}

}  // namespace osprey
