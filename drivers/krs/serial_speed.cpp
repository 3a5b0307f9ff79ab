// Arbitrary line rates through termios2. The kernel's termios2 headers
// clash with the C library's <termios.h>, so this file is kept apart.

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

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

int32_t ReadBaudrate(int fd) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return 0;
    return static_cast<int32_t>(settings.c_ospeed);
}

}  // namespace osprey
