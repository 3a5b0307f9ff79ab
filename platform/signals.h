#pragma once
// SIGINT, SIGTERM and SIGHUP as a descriptor that turns readable when one
// arrives, so that a main loop takes them in its own time, with the other
// descriptors it waits for, instead of in a handler that may run anywhere.
// SIGUSR1, SIGUSR2 and SIGALRM are ignored.

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace platform {

class TTerminationSignals {
public:
    // Blocks those three in the calling thread and so in every thread
    // it makes afterwards: make this first, before any other thread exists,
    // or a thread made earlier takes the signal with its default action.
    TTerminationSignals();
    // Closes the descriptor. The signals stay blocked, so one that comes
    // during the last steps of a shutdown does not cut them short.
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // -1 when the descriptor could not be made; the signals then keep
    // their default action.
    int Descriptor() const { return fd_; }
    // The signal that arrived (SIGINT, SIGTERM or SIGHUP); 0 when none waits.
    // Never blocks.
    int Take();

private:
    int fd_ = -1;
};

// What ends a TTerminationSignals user, as the system's users know it, for
// help texts.
const char* TerminationEventsText();

// Writes to a closed pipe fail with EPIPE instead of ending the process.
void IgnoreBrokenPipe();

// Waits until one of `descriptors` is readable or `timeout` has passed
// (nullopt: no time limit); which are readable, in the order given. A wait
// cut short by a signal returns with none readable.
std::vector<bool> WaitReadable(std::span<const int> descriptors, std::optional<std::chrono::milliseconds> timeout);

}  // namespace platform
