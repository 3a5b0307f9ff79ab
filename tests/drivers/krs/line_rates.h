#pragma once
// Whether this system takes the line rates a test needs. Rates that are not
// standard go through termios2, which qemu-user does not pass through (it
// answers ENOSYS): there they can be neither set nor read back, on a real
// board and a PC they can.

#include <cstdint>
#include <initializer_list>
#include <string>

// Why one of `rates` cannot be set and read back here; empty when all can.
std::string WhyRatesNotTaken(std::initializer_list<int32_t> rates);
