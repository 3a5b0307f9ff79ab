#pragma once
// Whether this system carries the line rates a test needs, asked of the
// system itself on a pseudo-terminal of its own, apart from the driver.
// qemu-user does not pass termios2 through (rates that are not standard:
// ENOSYS), and its termios translation drops the speed codes above
// B460800; a real board and a PC carry them all.

#include <cstdint>
#include <initializer_list>
#include <string>

// Why one of `rates` cannot be set and read back here; empty when all can.
std::string WhyRatesNotTaken(std::initializer_list<int32_t> rates);

// Why rates through termios2 cannot be set here; empty when they can, or
// when the ioctls fail otherwise (which the tests then show).
std::string WhyNoTermios2();
