#pragma once
// The thread that moves the servos: every cycle it rate-limits and smooths
// the goal angles clients wrote into the block, turns them into raw
// positions, and sends the positions that changed in one synchronous write
// through the bound driver.

#include <array>
#include <cstdint>

#include "exchange_pace.h"
#include "exchange_series.h"
#include "exchange_thread.h"

class TMyThreadCyclic final : public TExchangeThread {
public:
    // The pause of the described pace; a faster pace lowers it.
    static constexpr std::int32_t kMinLoopDelay = 5;
    static constexpr int kStartWaitMs = 500;
    // Rates above this many degrees per second count as this.
    static constexpr double kMaxRate = 1440.0;
    // At most one smoothing step per this many milliseconds.
    static constexpr double kFilterStepMs = 4.0;
    // Entries of one write where a cycle takes several (see Execute).
    static constexpr int kEntriesPerWrite = 4;

    // Create(delay): starts at once. `devid` and `map` are the main window's
    // port handle and block; `log` must outlive the object. The pause is
    // never below the pace's (the cap comes from SystemLimitNum).
    TMyThreadCyclic(std::int32_t delay, TDrvHandle devid, ::PMemMap map, TLogQueue& log,
                    TExchangeClock& clock = SteadyExchangeClock(), TServerStatus* status = nullptr,
                    TExchangePace pace = {});

private:
    static constexpr int kSlots = DBS_MEMMAP_SERVOS;

    void Execute() override;
    void RampStep();
    void SmoothingStep();
    // Builds a message of at most `entries` entries, visiting at most
    // `visits` indices (counted down) from where the last scan stopped; its
    // length, 0 when it has no entry.
    std::int32_t BuildMessage(const TExchangeSeries& series, int entries, int& visits);
    // Appends the entry of index `i` when it is due; false when it is not.
    bool AddEntry(const TExchangeSeries& series, int i, std::uint8_t*& at);
    // Sends the message; its goals go out once more when the driver
    // reports a failure that may have lost them.
    void WriteMessage(const TExchangeSeries& series, std::int32_t length);

    double oldt = 0;          // last smoothing step, ms; 0 = none yet
    double oldtsp = 0;        // last ramp step, s; 0 = none yet
    std::int64_t pcount = 0;  // counter ticks per second

    std::array<double, kSlots> rampangle{};
    std::array<double, kSlots> cmdangle{};
    std::array<std::uint16_t, kSlots> lastsent{};
    // Goals of a write that reported failure, which may not have delivered
    // them: due once more, changed or not. A repeat that fails too is not
    // repeated, and a servo the poll thread finds silent is not repeated at
    // all: one servo that does not answer would otherwise keep every goal
    // going out every cycle. The poll thread asks for a servo's goal again
    // when it answers again.
    std::array<bool, kSlots> again{};
    // The goal in lastsent went out as such a repeat.
    std::array<bool, kSlots> repeated{};
    // The indices of the message's entries, in order.
    std::array<int, kSlots> messageSlots{};
    int messageEntries = 0;
    // Room for every index of the widest range plus the fixed bytes, so no
    // cap setting can overrun it.
    std::array<std::uint8_t, 3 * kSlots + 3> buffer{};
    // Where the next scan begins: each scan goes on from where the cap
    // stopped the previous one, so servos past the cap get their turn.
    int scanStart = 0;
    const TExchangePace pace_;
    // Last: starts the body once every member above is made.
    TRunning running_{*this};
};
