#pragma once
// The byte source of the fuzz build of the driver: fuzz_serial_port.cpp
// implements serial_port.h over this instead of a terminal, so the real
// packet and register code above it runs on bytes a test or the fuzzer
// chooses, with no pseudo-terminal and no waiting.
//
// Every read takes one control byte from the feed first: with its top bit
// set the read takes as many bytes as make the count it asked for,
// otherwise at most the byte's value; the bytes themselves follow in the
// feed. They are the line's bytes as the terminal delivers them: a byte
// that came with a parity or framing error as 0xFF 0x00 <byte>, a received
// 0xFF as 0xFF 0xFF (the driver's serial layer undoes these marks). A read
// at the end of the feed gets what is left, or nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_line {

struct TLine {
    const std::uint8_t* feed = nullptr;
    std::size_t left = 0;
    // Each write of the driver, as it went to the line.
    std::vector<std::vector<std::uint8_t>> written;
    // The last read took a byte with a parity or framing error.
    bool lineError = false;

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
