#include "signals.h"

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

namespace {

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The terminal closed, or "reload" habits: a request to end like SIGTERM.
    sigaddset(&set, SIGHUP);
    return set;
}

// Signals that mean nothing to the programs but would end them at once by
// default, skipping the orderly shutdown.
void IgnoreStraySignals() {
    for (const int signal : {SIGUSR1, SIGUSR2, SIGALRM}) std::signal(signal, SIG_IGN);
}

}  // namespace

TTerminationSignals::TTerminationSignals() {
    IgnoreStraySignals();
    const sigset_t set = TerminationSet();
    // Blocked first: one that comes in between waits for the descriptor.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without the descriptor nobody would take them: their default action
    // at least ends the process.
    if (fd_ < 0) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
    if (fd_ >= 0) close(fd_);
}

int TTerminationSignals::Take() {
    if (fd_ < 0) return 0;
    signalfd_siginfo info{};
    const ssize_t got = read(fd_, &info, sizeof info);
    if (got != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<bool> WaitReadable(std::span<const int> descriptors, std::optional<std::chrono::milliseconds> timeout) {
    std::vector<pollfd> polled;
    polled.reserve(descriptors.size());
    for (const int fd : descriptors) polled.push_back({fd, POLLIN, 0});
    int wait = -1;
    if (timeout) wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, timeout->count()));
    std::vector<bool> readable(descriptors.size(), false);
    if (poll(polled.data(), polled.size(), wait) <= 0) return readable;
    // A descriptor that hung up or failed counts as readable: its reader
    // finds out what happened.
    for (std::size_t i = 0; i < polled.size(); ++i) readable[i] = polled[i].revents != 0;
    return readable;
}

const char* TerminationEventsText() { return "SIGINT, SIGTERM or SIGHUP"; }

}  // namespace platform
