#pragma once
// The system timer's resolution raised to 1 ms for the life of the owner,
// so that the exchange threads' short sleeps and waits end on time. On
// Windows the default tick is 15.6 ms; Linux sleeps are fine-grained
// already, and there this does nothing.

namespace platform {

class TimerResolution {
public:
    TimerResolution();
    // Gives the raised resolution back.
    ~TimerResolution();
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

    // True when the system granted 1 ms (always true where nothing is needed).
    bool Raised() const { return raised_; }

private:
    bool raised_ = false;
};

}  // namespace platform
