#pragma once
// The rate the line runs at, as the program at the other end last set it.

#include <cstdint>

namespace krs_sim {

// The output rate of the terminal `fd` in bits per second; 0 when it cannot
// be read.
int32_t LineRate(int fd);
// The same from the speed code alone, for a system without termios2; 0 for
// a code of no standard rate. Beside <termios.h>, in krs_sim.cpp.
int32_t LineRateOfCode(int fd);

}  // namespace krs_sim
