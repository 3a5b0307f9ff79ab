#pragma once
// What the tests of the exchange threads share: a clock the test drives,
// and a fixture with a block of its own, one series' stand-in driver bound
// with a port open, and a device table to fill.
//
// The scripted clock never really sleeps: each Sleep moves its counter on
// and calls the test's hook on the exchange thread, between two steps of
// the thread. A run lasts a given number of cycles or passes: during the
// last one the stand-in's port turns inactive, so the thread ends by
// itself. Everything happens in virtual time, so rates and filter steps
// come out exactly and no test waits for real time to pass.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/memory_log_box.h"
#include "block_fields.h"
#include "common/block_names.h"
#include "device_table.h"
#include "driver_api.h"
#include "exchange_clock.h"
#include "exchange_pace.h"
#include "exchange_thread.h"
#include "log_queue.h"
#include "shared_block.h"
#include "stand_in_access.h"

class TScriptedClock : public TExchangeClock {
public:
    // As fine as the performance counter of the system first described.
    static constexpr std::int64_t kFrequency = 10'000'000;

    std::int64_t Frequency() const override { return kFrequency; }
    std::int64_t Counter() const override { return counter_; }
    void Sleep(int ms) override {
        sleeps.push_back(ms);
        counter_ += static_cast<std::int64_t>(ms) * kFrequency / 1000 * advancePercent / 100;
        if (OnSleep) OnSleep(ms);
    }

    // How far the counter moves per millisecond slept, in percent: below
    // 100 the thread's steps come closer together than its pauses.
    std::int64_t advancePercent = 100;
    // Called on the sleeping thread after the counter moved on.
    std::function<void(int ms)> OnSleep;
    std::vector<int> sleeps;

private:
    std::int64_t counter_ = 1000 * kFrequency;  // a clock that has run a while
};

struct TServoSetup {
    int index;
    std::int32_t id;
    std::int32_t minpos;
    std::int32_t centerpos;
    std::int32_t maxpos;
    double gain;
};

inline const std::map<std::string, std::string>& StandInPrefixes() {
    static const std::map<std::string, std::string> prefixes = {
        {"petrel", "DX_"}, {"heron", "RS_"}, {"plover", "GS_"}, {"egret", "B3M_"}};
    return prefixes;
}

// A (bus ID, raw goal) pair of one synchronous write.
struct TGoal {
    int id;
    std::uint16_t raw;
    bool operator==(const TGoal&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TGoal& goal) {
    return out << "{id " << goal.id << ", raw " << goal.raw << "}";
}

class ExchangeTest : public testing::Test {
protected:
    void SetUp() override {
        shared.CreateAndMap();
        ASSERT_TRUE(shared.IsAvailable());
        map = shared.MyPMemMap;
    }

    void TearDown() override {
        UnloadDriver();
        control = {};
        DeviceTable = TDeviceTable{};
        SystemLimitNum = 6;
    }

    // Binds the stand-in of `series` and opens a port on it.
    void Bind(const std::string& series) {
        ASSERT_TRUE(BindDriver(series, StandInPrefixes().at(series)));
        control = TStandInControl::OfBoundDriver();
        ASSERT_TRUE(control.IsComplete());
        control.Reset();
        devid = DriverApi.OpenPort("stand-in", 115200);
        ASSERT_NE(devid, 0u);
        control.ClearCalls();
    }

    void Configure(const std::vector<TServoSetup>& servos) {
        for (const auto& servo : servos) {
            const auto slot = static_cast<std::size_t>(servo.index);
            DeviceTable.ids[slot] = servo.id;
            DeviceTable.minpos[slot] = servo.minpos;
            DeviceTable.centerpos[slot] = servo.centerpos;
            DeviceTable.maxpos[slot] = servo.maxpos;
            DeviceTable.ConversionGainOfAngle[slot] = servo.gain;
        }
    }

    // Runs a thread of type T made with `delay` for `passes` cycles or
    // passes; `before(p)` runs on the thread before pass p (from 0) does
    // its work. For the cyclic thread before(0) runs during its start wait.
    template <typename T>
    void Run(int passes, const std::function<void(int)>& before = {}, std::int32_t delay = 1,
             TExchangePace pace = {}) {
        int seen = 0;
        int completed = 0;
        int announced = -1;
        long sleeps = 0;
        const auto countPasses = [&] {
            for (const int count = control.CallCount(); seen < count; ++seen) {
                TStandInCall call{};
                if (control.GetCall(seen, &call) != 0 && call.entry == STAND_IN_ACTIVE) ++completed;
            }
        };
        clock.OnSleep = [&](int) {
            countPasses();
            if (completed != announced) {
                announced = completed;
                if (before && completed < passes) before(completed);
            }
            // The thread checks Active at the end of each pass.
            if (completed >= passes - 1) control.SetActive(0);
            // A thread that never asks Active would run for ever.
            if (++sleeps > 1'000'000) control.SetActive(0);
        };
        {
            T thread(delay, devid, map, queue, clock, nullptr, pace);
            thread.WaitFor();
            EXPECT_TRUE(thread.Finished());
        }
        clock.OnSleep = nullptr;
        control.SetActive(1);
        countPasses();
        EXPECT_EQ(completed, passes) << "the thread ran another number of passes";
    }

    // The recorded calls split by pass: pass p holds the calls after the
    // p-th call of Active and before the next.
    std::vector<std::vector<TStandInCall>> CallsByPass() const {
        std::vector<std::vector<TStandInCall>> passes(1);
        for (const auto& call : control.Calls()) {
            if (call.entry == STAND_IN_ACTIVE)
                passes.emplace_back();
            else
                passes.back().push_back(call);
        }
        passes.pop_back();  // after the last Active: nothing
        return passes;
    }

    std::vector<std::string> DrainedLog() {
        TMemoryLogBox box;
        TSysLogCore drained({"sharemem.ini", "LOG", 1000, false}, &box, nullptr, ".");
        queue.Drain(drained);
        return box.lines;
    }

    double Read(block::TDoubleArea area, int i) const { return block::Load(map, area, i); }
    void Write(block::TDoubleArea area, int i, double value) { block::Store(map, area, i, value); }

    TMemoryLogBox logBox;
    TSysLogCore log{{"sharemem.ini", "LOG", 1000, false}, &logBox, nullptr, "."};
    TBlockNameGuard guard;
    TSharedBlock shared{log, guard.name};
    PMemMap map = nullptr;
    TStandInControl control;
    TDrvHandle devid = 0;
    TLogQueue queue;
    TScriptedClock clock;
};
