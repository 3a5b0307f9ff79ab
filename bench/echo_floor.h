#pragma once
// The floor under every exchange measured on the simulator: a pseudo-
// terminal whose other side returns each byte at once, doing no other
// work. A round trip over it is what the terminal and one thread's
// wake-up cost on this machine, with no wire time and no servo.

#include <cstddef>
#include <thread>

#include "unique_fd.h"

namespace bench {

class TEchoPty {
public:
    // Throws std::runtime_error when no pseudo-terminal can be made.
    TEchoPty();
    ~TEchoPty();
    TEchoPty(const TEchoPty&) = delete;
    TEchoPty& operator=(const TEchoPty&) = delete;

    // Microseconds of `count` round trips of `bytes` bytes (at most 16),
    // divided by `count`.
    double RoundTripUs(std::size_t bytes, int count);

private:
    void Echo();

    krs_sim::TUniqueFd master_;
    krs_sim::TUniqueFd slave_;
    krs_sim::TUniqueFd wake_;
    std::thread echo_;
};

}  // namespace bench
