#pragma once
// How fast the exchange threads go: the cyclic thread's pause and the most
// goals one synchronous write carries. The default is the described pace;
// a faster one is the user's choice (--cycle-ms, --goals-per-cycle, or the
// settings file).

#include <cstdint>

struct TExchangePace {
    static constexpr std::int32_t kCycleMsMin = 1;
    static constexpr std::int32_t kCycleMsMax = 5;
    static constexpr std::int32_t kGoalsMin = 1;
    // The most entries the KRS driver's synchronous write takes.
    static constexpr std::int32_t kGoalsMax = 30;

    // The pause at the start of each cycle, milliseconds.
    std::int32_t cycleMs = 5;
    // Entries per synchronous write; one fewer for the Dynamixel series,
    // never none.
    std::int32_t goalsPerCycle = 7;

    bool Described() const { return cycleMs == 5 && goalsPerCycle == 7; }
    friend bool operator==(const TExchangePace&, const TExchangePace&) = default;
};
