#include "exchange_clock.h"

#include <chrono>
#include <thread>

namespace {

class TSteadyExchangeClock final : public TExchangeClock {
public:
    using TClock = std::chrono::steady_clock;

    std::int64_t Frequency() const override { return std::nano::den; }
    std::int64_t Counter() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count();
    }
    void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

TExchangeClock& SteadyExchangeClock() {
    static TSteadyExchangeClock clock;
    return clock;
}

double CounterSeconds(std::int64_t counter, std::int64_t frequency) {
    return static_cast<double>(counter / frequency) +
           static_cast<double>(counter % frequency) / static_cast<double>(frequency);
}

double CounterMilliseconds(std::int64_t counter, std::int64_t frequency) {
    // counter * 1000 would overflow 64 bits after some 100 days of a
    // nanosecond counter; whole seconds and the remainder are taken apart.
    return static_cast<double>(counter / frequency) * 1000.0 +
           static_cast<double>(counter % frequency) * 1000.0 / static_cast<double>(frequency);
}
