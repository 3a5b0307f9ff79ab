#pragma once
// The time source of the exchange threads: a monotonic counter with its
// frequency, and the pause between the steps of a cycle or pass. The
// threads take it as a seam, so that tests drive rate limiting, smoothing
// and the pauses with a clock they control instead of real time.

#include <cstdint>

class TExchangeClock {
public:
    virtual ~TExchangeClock() = default;

    // Ticks per second of Counter(); constant and above 0.
    virtual std::int64_t Frequency() const = 0;
    // Ticks since an arbitrary origin; never goes back.
    virtual std::int64_t Counter() const = 0;
    // Pauses the calling thread for `ms` milliseconds.
    virtual void Sleep(int ms) = 0;
};

// The steady clock and real sleeps; shared by every thread of the process.
TExchangeClock& SteadyExchangeClock();

// Counter() in seconds, and in milliseconds, as floating point. Neither
// multiplies the counter itself, so a fine counter never overflows.
double CounterSeconds(std::int64_t counter, std::int64_t frequency);
double CounterMilliseconds(std::int64_t counter, std::int64_t frequency);
