#pragma once
// When a run without a window looks for the device of a port it lost, and
// when it may try to open the port again: at each device change and once a
// second while the device is away; after an open that failed (the device
// is back but busy, or not ready yet) only once a pause has passed, which
// doubles up to a limit, so a device that keeps refusing is neither
// hammered nor given up on.

#include <chrono>

class TPortReopen {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLookInterval{1};
    static constexpr std::chrono::seconds kFirstPause{1};
    static constexpr std::chrono::seconds kLongestPause{30};

    // The port was closed because its device went.
    void Lost(Clock::time_point now);
    // True while a lost port waits for its device.
    bool Waiting() const { return waiting_; }
    // Whether to look for the device now and open the port when it is
    // there: after a device change (`changed`) or a look interval, unless a
    // failed open's pause runs.
    bool Due(Clock::time_point now, bool changed);
    // The open failed: the pause before the next try.
    Clock::duration Failed(Clock::time_point now);
    void Opened() { waiting_ = false; }

private:
    bool waiting_ = false;
    Clock::time_point nextLook_{};
    Clock::time_point notBefore_{};
    Clock::duration pause_ = kFirstPause;
};
