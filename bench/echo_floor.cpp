#include "echo_floor.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <stdexcept>

namespace bench {

TEchoPty::TEchoPty() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)), wake_(eventfd(0, EFD_CLOEXEC)) {
    char name[PATH_MAX];
    if (!master_.Valid() || !wake_.Valid() || grantpt(master_.Get()) != 0 || unlockpt(master_.Get()) != 0 ||
        ptsname_r(master_.Get(), name, sizeof name) != 0)
        throw std::runtime_error("echo floor: no pseudo-terminal");
    slave_ = krs_sim::TUniqueFd(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    termios settings{};
    if (!slave_.Valid() || tcgetattr(slave_.Get(), &settings) != 0) throw std::runtime_error("echo floor: open failed");
    cfmakeraw(&settings);
    tcsetattr(slave_.Get(), TCSANOW, &settings);
    echo_ = std::thread(&TEchoPty::Echo, this);
}

TEchoPty::~TEchoPty() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_.Get(), &one, sizeof one);
    echo_.join();
}

void TEchoPty::Echo() {
    pollfd waits[2] = {{master_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
    uint8_t buffer[64];
    while (poll(waits, 2, -1) > 0 && waits[1].revents == 0) {
        const ssize_t n = read(master_.Get(), buffer, sizeof buffer);
        if (n <= 0) return;
        if (write(master_.Get(), buffer, static_cast<std::size_t>(n)) != n) return;
    }
}

double TEchoPty::RoundTripUs(std::size_t bytes, int count) {
    const uint8_t out[16] = {0x81, 0x3A, 0x4C};
    uint8_t back[16];
    if (bytes > sizeof out) bytes = sizeof out;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (write(slave_.Get(), out, bytes) != static_cast<ssize_t>(bytes))
            throw std::runtime_error("echo floor: write");
        for (std::size_t got = 0; got < bytes;) {
            pollfd wait{slave_.Get(), POLLIN, 0};
            if (poll(&wait, 1, 1000) <= 0) throw std::runtime_error("echo floor: no echo");
            const ssize_t n = read(slave_.Get(), back + got, bytes - got);
            if (n > 0) got += static_cast<std::size_t>(n);
        }
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / count;
}

}  // namespace bench
