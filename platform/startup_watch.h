#pragma once
// Start-up runs before the main loop waits for the termination signals, so
// a step that blocks (a driver that does not return from its load or its
// port open, a file system that stopped answering) would keep a signal
// waiting for as long as it blocks. This watch ends the process instead:
// once a termination signal waits and start-up has not ended within the
// grace time, it writes "<program>: SIGTERM during start-up; ending without
// shutdown" (or SIGINT, SIGHUP) to standard error and exits with code 1,
// without any shutdown. It never takes the signal: a start-up that ends in
// time leaves it to the main loop, which ends the run in order.

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "signals.h"

namespace platform {

inline constexpr std::chrono::milliseconds kStartupGrace{2000};

class TStartupWatch {
public:
    // Without the signals' descriptor, or when the watch cannot be made,
    // start-up goes unwatched.
    TStartupWatch(const TTerminationSignals& termination, std::string_view program,
                  std::chrono::milliseconds grace = kStartupGrace);
    // Ends start-up if End was not called.
    ~TStartupWatch();
    TStartupWatch(const TStartupWatch&) = delete;
    TStartupWatch& operator=(const TStartupWatch&) = delete;

    // Start-up has ended: the watch stops, and its thread is gone on return.
    void End();

private:
    void Watch() const;

    int signals_;
    int stop_ = -1;
    std::chrono::milliseconds grace_;
    std::string program_;
    std::thread thread_;
};

}  // namespace platform
