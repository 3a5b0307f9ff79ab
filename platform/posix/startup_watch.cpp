#include "startup_watch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

// Readable `fd` within `timeoutMs`; a wait cut short counts as not readable.
bool Readable(int fd, int timeoutMs) {
    pollfd polled{fd, POLLIN, 0};
    return poll(&polled, 1, timeoutMs) > 0;
}

// The termination signal that waits for the process, by its name; the
// descriptor's reader may have taken it in between.
const char* PendingName() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (sigismember(&pending, SIGTERM) == 1) return "SIGTERM";
    if (sigismember(&pending, SIGINT) == 1) return "SIGINT";
    if (sigismember(&pending, SIGHUP) == 1) return "SIGHUP";
    return "a termination signal";
}

}  // namespace

TStartupWatch::TStartupWatch(const TTerminationSignals& termination, std::string_view program,
                             std::chrono::milliseconds grace)
    : signals_(termination.Descriptor()), grace_(grace), program_(program) {
    if (signals_ < 0) return;
    stop_ = eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) return;
    try {
        thread_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        close(stop_);
        stop_ = -1;
    }
}

TStartupWatch::~TStartupWatch() { End(); }

void TStartupWatch::End() {
    if (stop_ < 0) return;
    const std::uint64_t one = 1;
    // An eventfd takes this write unless its count would overflow.
    [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
    thread_.join();
    close(stop_);
    stop_ = -1;
}

void TStartupWatch::Watch() const {
    pollfd polled[2] = {{signals_, POLLIN, 0}, {stop_, POLLIN, 0}};
    // poll leaves the signal where it is: the main loop still takes it.
    for (;;) {
        polled[0].revents = polled[1].revents = 0;
        if (poll(polled, 2, -1) < 0 && errno != EINTR) return;
        if (polled[1].revents != 0) return;
        if (polled[0].revents != 0) break;
    }
    const auto deadline = std::chrono::steady_clock::now() + grace_;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (Readable(stop_, static_cast<int>(left.count()))) return;
    }
    // Another thread may hold any lock, the allocator's and the standard
    // error stream's among them: the line is put together in place and
    // written with one plain write, then _exit.
    char line[512];
    std::size_t length = 0;
    for (const std::string_view part :
         {std::string_view(program_), std::string_view(": "), std::string_view(PendingName()),
          std::string_view(" during start-up; ending without shutdown\n")}) {
        const std::size_t n = std::min(part.size(), sizeof line - length);
        std::memcpy(line + length, part.data(), n);
        length += n;
    }
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
    _exit(1);
}

}  // namespace platform
