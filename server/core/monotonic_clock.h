#pragma once
// Microseconds of the monotonic clock that every process of the machine
// shares (CLOCK_MONOTONIC on Linux, QueryPerformanceCounter on Windows):
// the time base of the status record and of the trace.

#include <chrono>
#include <cstdint>

inline std::uint64_t MonotonicMicroseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}
