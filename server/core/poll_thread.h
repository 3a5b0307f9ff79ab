#pragma once
// The thread that reads the servos back: pass after pass it reads each
// configured servo's present position and load through the bound driver,
// writes the present angle, the load and the driver's status word into the
// block, and carries each client's torqueon flag to the servo, asking the
// cyclic thread to send that servo's goal again. A torque write the servo
// did not take is tried again on each pass that the servo answers, its
// status shown in the servo's alarm word meanwhile.

#include <array>
#include <cstdint>

#include "exchange_pace.h"
#include "exchange_series.h"
#include "exchange_thread.h"

class TMyThreadPoll final : public TExchangeThread {
public:
    static constexpr std::int32_t kMinLoopDelay = 1;
    // Pause after each servo, and the extra pause of a pass that found no
    // configured servo (instead of a busy loop).
    static constexpr int kServoPauseMs = 1;
    static constexpr int kEmptyPassPauseMs = 10;
    // At a faster pace than the described one, and with a driver that hands
    // out the positions its goal replies brought: the servos a pass takes
    // to the line, one after the other.
    static constexpr int kReplyPassServos = 2;

    // Create(delay): starts at once. `devid` and `map` are the main window's
    // port handle and block; `log` must outlive the object.
    // `status`, when given, is told of every exchange and pass.
    TMyThreadPoll(std::int32_t delay, TDrvHandle devid, ::PMemMap map, TLogQueue& log,
                  TExchangeClock& clock = SteadyExchangeClock(), TServerStatus* status = nullptr,
                  TExchangePace pace = {});

private:
    static constexpr int kSlots = DBS_MEMMAP_SERVOS;

    void Execute() override;
    void Pass(const TExchangeSeries& series);
    // A pass of the faster pace: every present position that a goal reply
    // brought goes into the block without line time, while the line serves
    // a few servos a pass; their load only, where the position came so.
    // Goal writes then keep the line, and the present angles of moving
    // servos follow each write.
    void ReplyPass(const TExchangeSeries& series);
    void StorePosition(int i, double raw);
    // `positionKnown`: this pass has the servo's position; only its load
    // is read.
    void ExchangeWith(const TExchangeSeries& series, int i, bool positionKnown = false);
    // Carries torqueon to the servo when it changed, or when a write of it
    // failed before and the servo answered this pass's read.
    void SwitchTorque(const TExchangeSeries& series, int i, std::uint8_t id, bool answered);
    std::int32_t WriteTorque(const TExchangeSeries& series, std::uint8_t id, std::uint8_t t);
    void LogTorqueFailure(std::uint8_t id, std::uint8_t t);
    // One line when a servo stops answering, one when it answers again.
    void LogAnswering(int i, std::uint8_t id, bool answered, TDrvStatus readStatus);

    std::array<std::uint8_t, kSlots> lasttorqueon{};
    // The last torque write of lasttorqueon failed, and the status word it
    // left (0 once a write succeeded).
    std::array<bool, kSlots> torquepending{};
    std::array<TDrvStatus, kSlots> torquestatus{};
    // The servo's last read succeeded: one that answers again after failed
    // reads may have missed goals, so it is sent its present goal.
    std::array<bool, kSlots> answering{};
    // The positions that this reply pass took from goal replies.
    std::array<bool, kSlots> replied{};
    std::array<std::uint8_t, 256> readbuffer{};
    TDrvStatus status = 0;
    int passcount = 0;
    // Where the next pass begins: each pass goes on from where the cap
    // stopped the previous one, so servos past the cap get their turn.
    int scanStart = 0;
    const TExchangePace pace_;
    // Last: starts the body once every member above is made.
    TRunning running_{*this};
};
