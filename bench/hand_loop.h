#pragma once
// The KRS exchange as a user would write it by hand on termios, as the
// reference the driver is measured against: open, raw 8E1, write the
// command, read echo and reply. Two ways to wait for the bytes: blocking
// reads with VMIN 0 and VTIME 1 (each read returns what has come, or
// nothing after 0.1 s), or poll on a non-blocking descriptor; and poll
// with the input flushed before each command, as the driver does.

#include <cstddef>
#include <cstdint>

#include "unique_fd.h"

namespace bench {

enum class TWaitStyle { VminVtime, Poll, PollFlush };

const char* StyleName(TWaitStyle style);

class THandLoop {
public:
    // Throws std::runtime_error when the device does not open.
    THandLoop(const char* path, int32_t baud, TWaitStyle style);

    // Writes `packet` and reads its echo and a 3-byte reply; false when
    // they did not all come or the reply's first byte is not `replyByte`.
    bool Exchange(const uint8_t* packet, std::size_t length, uint8_t replyByte, uint8_t (&reply)[3]);

private:
    bool ReadAll(uint8_t* buffer, std::size_t count);

    krs_sim::TUniqueFd fd_;
    TWaitStyle style_;
};

}  // namespace bench
