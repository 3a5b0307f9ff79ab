// The kernel's termios2 headers clash with the C library's <termios.h>, so
// this file is kept apart.
#include <asm/termbits.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "line_rates.h"
#include "unique_fd.h"

// Asks for the termios2 settings and gives them back, as the driver does
// for a rate that is not standard. Only a system without the ioctls is
// excused.
std::string WhyNoTermios2() {
    const krs_sim::TUniqueFd pty(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.Valid()) return {};
    struct termios2 settings {};
    const char* failed = nullptr;
    if (ioctl(pty.Get(), TCGETS2, &settings) != 0)
        failed = "TCGETS2";
    else if (ioctl(pty.Get(), TCSETS2, &settings) != 0)
        failed = "TCSETS2";
    if (failed == nullptr || errno != ENOSYS) return {};
    return std::string("rates that are not standard cannot be set or read here: the termios2 ioctl ") + failed +
           " fails with ENOSYS (" + std::strerror(ENOSYS) + "), as under qemu-user, which does not pass it through";
}
