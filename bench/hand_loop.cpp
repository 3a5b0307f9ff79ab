#include "hand_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

// A reply that has not come in this long will not come.
constexpr int kPollTimeoutMs = 100;

speed_t SpeedCode(int32_t baud) {
    switch (baud) {
    case 115200:
        return B115200;
    case 1000000:
        return B1000000;
    default:
        throw std::runtime_error("hand loop: no speed code for this rate");
    }
}

}  // namespace

const char* StyleName(TWaitStyle style) {
    switch (style) {
    case TWaitStyle::VminVtime:
        return "vmin/vtime";
    case TWaitStyle::Poll:
        return "poll";
    case TWaitStyle::PollFlush:
        return "poll+flush";
    }
    return "";
}

THandLoop::THandLoop(const char* path, int32_t baud, TWaitStyle style)
    : fd_(open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | (style == TWaitStyle::VminVtime ? 0 : O_NONBLOCK))),
      style_(style) {
    if (!fd_.Valid()) throw std::runtime_error("hand loop: open failed");
    termios settings{};
    if (tcgetattr(fd_.Get(), &settings) != 0) throw std::runtime_error("hand loop: tcgetattr failed");
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | CSTOPB | PARODD | CRTSCTS);
    settings.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 1;
    cfsetspeed(&settings, SpeedCode(baud));
    // A pseudo-terminal drops the parity bit and the C library may call
    // that a failure; the rest of the settings took.
    tcsetattr(fd_.Get(), TCSANOW, &settings);
    tcflush(fd_.Get(), TCIOFLUSH);
}

bool THandLoop::ReadAll(uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        if (style_ != TWaitStyle::VminVtime) {
            pollfd wait{fd_.Get(), POLLIN, 0};
            if (poll(&wait, 1, kPollTimeoutMs) <= 0) return false;
        }
        const ssize_t n = read(fd_.Get(), buffer + got, count - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool THandLoop::Exchange(const uint8_t* packet, std::size_t length, uint8_t replyByte, uint8_t (&reply)[3]) {
    uint8_t line[16];
    if (length + 3 > sizeof line) return false;
    if (style_ == TWaitStyle::PollFlush) tcflush(fd_.Get(), TCIFLUSH);
    if (write(fd_.Get(), packet, length) != static_cast<ssize_t>(length)) return false;
    if (!ReadAll(line, length + 3)) return false;
    std::memcpy(reply, line + length, 3);
    return reply[0] == replyByte;
}

}  // namespace bench
