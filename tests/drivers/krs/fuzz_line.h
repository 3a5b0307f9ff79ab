#pragma once
// The byte source of the fuzz build of the driver: fuzz_serial_port.cpp
// implements serial_port.h over this instead of a terminal, so the real
// packet and register code above it runs on bytes a test or the fuzzer
// chooses, with no pseudo-terminal and no waiting.
//
// Every read takes one control byte from the feed first: with its top bit
// set the read gets all the bytes it asked for, otherwise at most the
// byte's value; the bytes themselves follow in the feed. A read at the end
// of the feed gets what is left, or nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_line {

struct TLine {
    const std::uint8_t* feed = nullptr;
    std::size_t left = 0;
    // Each write of the driver, as it went to the line.
    std::vector<std::vector<std::uint8_t>> written;

    // The next byte of the feed, or 0 at its end.
    std::uint8_t Next() {
        if (left == 0) return 0;
        --left;
        return *feed++;
    }
};

// The line of every port the driver opens.
TLine& Line();

}  // namespace fuzz_line
