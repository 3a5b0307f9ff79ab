#pragma once
// What the two exchange threads share: the thread itself, owned by its
// object (the body ends before the object does), the terminate flag, the
// raised priority while the body runs, and the hand-over of the log texts.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include "dbserver/driver.h"
#include "dbserver/memmap.h"
#include "exchange_clock.h"
#include "log_queue.h"
#include "status_record.h"

// Servos a cycle or pass may carry, less one (the poll pass and most goal
// messages carry SystemLimitNum + 1). Start-up sets it from the pace's
// goals per cycle, kSystemLimitNum at the described pace; each thread
// copies it when it is made.
inline constexpr std::int32_t kSystemLimitNum = 6;
inline constinit std::int32_t SystemLimitNum = kSystemLimitNum;

class TExchangeThread {
public:
    virtual ~TExchangeThread();
    TExchangeThread(const TExchangeThread&) = delete;
    TExchangeThread& operator=(const TExchangeThread&) = delete;

    // Tells the body to end; it stops after the index or step under way.
    void Terminate() noexcept { terminated_.store(true, std::memory_order_relaxed); }
    bool Terminated() const noexcept { return terminated_.load(std::memory_order_relaxed); }
    // Waits until the body has ended, by itself or after Terminate(). For
    // the owner; returns at once when it has already waited.
    void WaitFor();
    // True once the body has ended.
    bool Finished() const noexcept { return finished_.load(std::memory_order_acquire); }

    const TDrvHandle devid;
    const ::PMemMap PMemMap;
    // Pause at the start of every cycle or pass, milliseconds; never below
    // the thread's own minimum.
    const std::int32_t loopdelay;

protected:
    // `delay` is taken as `minDelay` when it is less.
    TExchangeThread(std::string_view name, std::int32_t delay, std::int32_t minDelay, TDrvHandle devid, ::PMemMap map,
                    TLogQueue& log, TExchangeClock& clock, TServerStatus* status);

    // The last data member of every derived class. The body runs the
    // derived class's code, so it must neither start before the derived
    // members are made nor outlive them, which the base alone cannot see
    // to: made last, this starts the thread; destroyed first, it ends it.
    class TRunning {
    public:
        explicit TRunning(TExchangeThread& thread) : thread_(thread) { thread_.Start(); }
        ~TRunning() { thread_.Stop(); }
        TRunning(const TRunning&) = delete;
        TRunning& operator=(const TRunning&) = delete;

    private:
        TExchangeThread& thread_;
    };

    // The thread body between the "executed" and "terminated" lines.
    virtual void Execute() = 0;

    // Hands ">" + the thread's name + " " + `what` to the log's owner.
    void Log(std::string_view what) noexcept;
    void LogException() noexcept { Log("!!EXCEPTION!!"); }

    TExchangeClock& clock_;
    // The server's status record; null when there is none.
    TServerStatus* const status_;
    // The copy of SystemLimitNum taken when the object was made.
    const std::int32_t limit_;

private:
    // Returns once the thread has logged that it runs, so threads made one
    // after the other are logged in that order.
    void Start();
    // Tells the body to end and waits for it.
    void Stop() noexcept;
    void Run() noexcept;

    std::string_view name_;
    TLogQueue& log_;
    // The text being handed over; the queue keeps its own copy.
    std::array<char, TLogQueue::kTextMax + 1> fmsg{};
    // Start waits for the thread to run. A mutex and condition: libstdc++
    // 12's std::atomic wait can miss a notify where there is no futex
    // (mingw-w64), and Start would then wait for ever.
    // Guards running_, which the body sets once it has logged that it runs.
    std::mutex startMutex;
    std::condition_variable started_;
    bool running_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
