#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cyclic_thread.h"
#include "exchange_rig.h"
#include "exchange_series.h"

namespace {

using block::TDoubleArea;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The goals of one synchronous write, parsed the way the series' driver
// reads them (the stand-ins check the same layouts on their side).
std::vector<TGoal> SentGoals(const std::string& series, const TStandInCall& call) {
    const uint8_t* data = call.data;
    int first = 2;
    int count = (call.length - 2) / 3;
    if (series == "heron") {
        first = 3;
        count = data[2];
    } else if (series == "egret") {
        first = 0;
        count = data[call.length - 1];
    }
    std::vector<TGoal> goals;
    for (int k = 0; k < count; ++k) {
        const uint8_t* entry = data + first + 3 * k;
        goals.push_back({entry[0], static_cast<std::uint16_t>(entry[1] | entry[2] << 8)});
    }
    return goals;
}

class CyclicThread : public ExchangeTest {
protected:
    // The goals sent in each cycle; an empty list for a cycle without a
    // write. Fails when a cycle made more than one write.
    std::vector<std::vector<TGoal>> GoalsByCycle(const std::string& series) const {
        std::vector<std::vector<TGoal>> cycles;
        for (const auto& pass : CallsByPass()) {
            cycles.emplace_back();
            int writes = 0;
            for (const auto& call : pass) {
                EXPECT_EQ(call.entry, STAND_IN_WRITE_SYNC_DATA) << "the cyclic thread called another entry";
                if (call.entry != STAND_IN_WRITE_SYNC_DATA) continue;
                ++writes;
                cycles.back() = SentGoals(series, call);
            }
            EXPECT_LE(writes, 1) << "more than one write in a cycle";
        }
        return cycles;
    }

    // (cycle, raw) of every goal sent to bus ID `id`.
    std::vector<std::pair<int, int>> GoalsOf(const std::string& series, int id, bool isSigned = true) const {
        std::vector<std::pair<int, int>> goals;
        const auto cycles = GoalsByCycle(series);
        for (std::size_t cycle = 0; cycle < cycles.size(); ++cycle)
            for (const auto& goal : cycles[cycle])
                if (goal.id == id)
                    goals.emplace_back(static_cast<int>(cycle),
                                       isSigned ? static_cast<std::int16_t>(goal.raw) : goal.raw);
        return goals;
    }

    void Activate(int index, double goal, double rate = 0) {
        Write(TDoubleArea::wangle, index, goal);
        Write(TDoubleArea::angaccel, index, rate);
        block::StoreTorqueOn(map, index, 1);
    }
};

std::uint16_t Raw(int value) { return static_cast<std::uint16_t>(value); }

// ---- Messages ------------------------------------------------------------

struct TLayoutCase {
    std::string series;
    std::int32_t center;
    std::int32_t minpos;
    std::int32_t maxpos;
    std::vector<uint8_t> header;   // before the entries
    std::vector<uint8_t> trailer;  // after them
};

class CyclicMessage : public CyclicThread, public testing::WithParamInterface<TLayoutCase> {};

// Rounding of halves away from zero, both clamps, and an index without a
// servo, in the layout and length each series' driver takes.
TEST_P(CyclicMessage, CarriesRoundedClampedGoalsInTheSeriesLayout) {
    const TLayoutCase& c = GetParam();
    Bind(c.series);
    Configure({{0, 1, c.minpos, c.center, c.maxpos, 1.0},
               {1, 2, c.minpos, c.center, c.maxpos, 1.0},
               {2, 3, c.minpos, c.center, c.maxpos, 10.0},
               {3, -1, c.minpos, c.center, c.maxpos, 1.0},
               {4, 5, c.minpos, c.center, c.maxpos, 10.0}});
    Activate(0, 2.5);
    Activate(1, -2.5);
    Activate(2, 1e4);
    Activate(3, 7.0);
    Activate(4, -1e4);

    Run<TMyThreadCyclic>(2);

    // The first cycle only starts the ramp: every servo is still at its
    // present angle 0, that is at centerpos.
    const auto passes = CallsByPass();
    ASSERT_EQ(passes.size(), 2u);
    ASSERT_EQ(passes[1].size(), 1u);
    const TStandInCall& write = passes[1][0];
    ASSERT_EQ(write.entry, STAND_IN_WRITE_SYNC_DATA);

    std::vector<uint8_t> expected = c.header;
    for (const auto& [id, raw] :
         std::vector<std::pair<int, int>>{{1, c.center + 3}, {2, c.center - 3}, {3, c.maxpos}, {5, c.minpos}}) {
        expected.push_back(static_cast<uint8_t>(id));
        expected.push_back(static_cast<uint8_t>(raw & 0xFF));
        expected.push_back(static_cast<uint8_t>((raw >> 8) & 0xFF));
    }
    expected.insert(expected.end(), c.trailer.begin(), c.trailer.end());
    EXPECT_EQ(write.length, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(write.data, write.data + write.size), expected);

    // The stand-in took the message as its series' write.
    EXPECT_EQ(write.result, 1);
    EXPECT_EQ(control.GoalPosition(1), c.center + 3);
    EXPECT_EQ(control.GoalPosition(2), c.center - 3);
    EXPECT_EQ(control.GoalPosition(3), c.maxpos);
    EXPECT_EQ(control.GoalPosition(5), c.minpos);
}

INSTANTIATE_TEST_SUITE_P(Series, CyclicMessage,
                         testing::Values(TLayoutCase{"petrel", 2048, 0, 4095, {30, 2}, {}},
                                         TLayoutCase{"heron", 0, -1500, 1500, {30, 3, 4}, {}},
                                         TLayoutCase{"plover", 0, -2000, 2000, {30, 2}, {}},
                                         TLayoutCase{"egret", 0, -32000, 32000, {}, {42, 4}}),
                         [](const auto& info) { return info.param.series; });

TEST_F(CyclicThread, SendsANegativeGoalOnceThenOnlyChangesAndAskedResends) {
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 100.0}, {1, 2, -30000, 0, 30000, 100.0}});
    Activate(0, -12.34);
    Activate(1, 5.0);

    Run<TMyThreadCyclic>(8, [&](int cycle) {
        if (cycle == 4) DeviceTable.resend[1] = 1;
        if (cycle == 6) Write(TDoubleArea::wangle, 0, -12.35);
    });

    const std::vector<std::vector<TGoal>> expected = {{}, {{1, Raw(-1234)}, {2, 500}}, {}, {}, {{2, 500}},
                                                      {}, {{1, Raw(-1235)}},           {}};
    EXPECT_EQ(GoalsByCycle("heron"), expected);
    EXPECT_EQ(DeviceTable.resend[1], 0);
}

TEST_F(CyclicThread, GoalThatIsNotANumberIsNeverSentAndALaterGoalIsFollowed) {
    for (const double gain : {0.0, 0.01}) {
        SCOPED_TRACE(gain);
        Bind("heron");
        Configure({{0, 1, -30000, 0, 30000, 100.0}});
        Activate(0, 10.0);
        block::StoreGain(map, gain);

        Run<TMyThreadCyclic>(30, [&](int cycle) {
            if (cycle == 10) Write(TDoubleArea::wangle, 0, kNaN);
            if (cycle == 20) Write(TDoubleArea::wangle, 0, 20.0);
        });

        const auto goals = GoalsOf("heron", 1);
        ASSERT_FALSE(goals.empty());
        for (const auto& [cycle, raw] : goals) {
            EXPECT_FALSE(cycle >= 10 && cycle < 20) << "sent " << raw << " in cycle " << cycle;
            EXPECT_TRUE(raw >= 0 && raw <= 2000) << raw;
        }
        EXPECT_EQ(goals.back().second, 2000) << "the goal after the one that was not a number";
        EXPECT_GE(goals.back().first, 20);
    }
}

TEST_F(CyclicThread, SkipsAGoalWhoseRawValueLeaves32Bits) {
    Bind("egret");
    Configure({{0, 1, std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 1e6},
               {1, 2, -100, 0, 100, 1.0}});
    Activate(0, 1e5);  // 1e11 raw units
    Activate(1, 7.0);

    Run<TMyThreadCyclic>(3);

    EXPECT_TRUE(GoalsOf("egret", 1).empty());
    EXPECT_EQ(GoalsOf("egret", 2), (std::vector<std::pair<int, int>>{{1, 7}}));
}

// ---- The cap and the round robin over the range ---------------------------

struct TCapCase {
    std::string series;
    int cap;  // entries per message
};

class CyclicCap : public CyclicThread, public testing::WithParamInterface<TCapCase> {
protected:
    // `count` moving servos at the end and the start of the range, so the
    // scan wraps around; bus ID = position in the list + 1.
    std::vector<int> ConfigureMoving(int count) {
        const TExchangeSeries& series = *FindExchangeSeries(GetParam().series);
        std::vector<int> indices;
        for (int k = 0; k < count; ++k) {
            const int index = k < count / 2 ? series.cyclicLast - count / 2 + 1 + k : k - count / 2;
            indices.push_back(index);
            Configure({{index, k + 1, 0, 2048, 60000, 100.0}});
            Activate(index, 100.0, 90.0);  // +45 raw per cycle for 20 s
        }
        return indices;
    }
};

TEST_P(CyclicCap, EightServosChangingTogetherSendTheCapThenTheRest) {
    const TCapCase& c = GetParam();
    Bind(c.series);
    for (int k = 0; k < 8; ++k) {
        Configure({{k, k + 1, 0, 2048, 60000, 100.0}});
        Activate(k, 0.0);
    }

    // With the ramp not started, every servo's first goal is centerpos.
    Run<TMyThreadCyclic>(2);

    const auto cycles = GoalsByCycle(c.series);
    ASSERT_EQ(cycles.size(), 2u);
    std::vector<TGoal> first;
    std::vector<TGoal> second;
    for (int k = 0; k < 8; ++k) (k < c.cap ? first : second).push_back({k + 1, 2048});
    EXPECT_EQ(cycles[0], first);
    EXPECT_EQ(cycles[1], second);
}

TEST_P(CyclicCap, UpToTheCapEveryMovingServoGoesOutEveryCycleInIndexOrder) {
    const TCapCase& c = GetParam();
    Bind(c.series);
    const std::vector<int> indices = ConfigureMoving(c.cap);

    Run<TMyThreadCyclic>(12);

    const auto cycles = GoalsByCycle(c.series);
    for (std::size_t cycle = 1; cycle < cycles.size(); ++cycle) {
        std::vector<int> ids;
        for (const auto& goal : cycles[cycle]) ids.push_back(goal.id);
        // Index order: the servos at the start of the range come first.
        std::vector<int> expected;
        for (int k = c.cap / 2; k < c.cap; ++k) expected.push_back(k + 1);
        for (int k = 0; k < c.cap / 2; ++k) expected.push_back(k + 1);
        EXPECT_EQ(ids, expected) << "cycle " << cycle;
    }
}

TEST_P(CyclicCap, TenMovingServosAreEachSentWithinEveryTwoCycles) {
    const TCapCase& c = GetParam();
    Bind(c.series);
    ConfigureMoving(10);

    Run<TMyThreadCyclic>(40);

    const auto cycles = GoalsByCycle(c.series);
    ASSERT_EQ(cycles.size(), 40u);
    for (std::size_t cycle = 1; cycle + 1 < cycles.size(); ++cycle) {
        EXPECT_EQ(cycles[cycle].size(), static_cast<std::size_t>(c.cap)) << "cycle " << cycle;
        std::set<int> ids;
        for (const auto& goal : cycles[cycle]) ids.insert(goal.id);
        for (const auto& goal : cycles[cycle + 1]) ids.insert(goal.id);
        EXPECT_EQ(ids.size(), 10u) << "cycles " << cycle << " and " << cycle + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Series, CyclicCap,
                         testing::Values(TCapCase{"petrel", 6}, TCapCase{"heron", 7}, TCapCase{"plover", 7},
                                         TCapCase{"egret", 7}),
                         [](const auto& info) { return info.param.series; });

// ---- Rate limit and smoothing, against the scripted clock ----------------

struct TRampCase {
    std::string what;
    double rate;
    double goal;
    int step;  // raw units per 5 ms cycle; 0 = the goal at once
};

class CyclicRamp : public CyclicThread, public testing::WithParamInterface<TRampCase> {};

TEST_P(CyclicRamp, CommandMovesAtTheRateAndStaysOnTheGoal) {
    const TRampCase& c = GetParam();
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 100.0}});
    Activate(0, c.goal, c.rate);

    Run<TMyThreadCyclic>(120);

    // Cycle 0 only takes the time; from cycle 1 on each 5 ms moves the
    // command by rate x 5 ms, up to the goal, which it then keeps.
    const int target = static_cast<int>(c.goal * 100);
    std::vector<std::pair<int, int>> expected;
    for (int cycle = 1, raw = 0; raw != target; ++cycle) {
        raw =
            c.step == 0 ? target : (target > 0 ? std::min(c.step * cycle, target) : std::max(-c.step * cycle, target));
        expected.emplace_back(cycle, raw);
    }
    EXPECT_EQ(GoalsOf("heron", 1), expected);
}

INSTANTIATE_TEST_SUITE_P(Rates, CyclicRamp,
                         testing::Values(TRampCase{"up_at_90", 90, 45, 45},  // there after 0.5 s: cycle 100
                                         TRampCase{"negative_rate_counts_its_size", -90, 45, 45},
                                         TRampCase{"down_at_90", 90, -45, 45},
                                         TRampCase{"5000_counts_as_1440", 5000, 45, 720},
                                         TRampCase{"rate_not_a_number_counts_as_0", kNaN, 45, 0},
                                         TRampCase{"0_takes_the_goal_at_once", 0, 45, 0}),
                         [](const auto& info) { return info.param.what; });

struct TSmoothingCase {
    std::string what;
    double gain;
    std::int64_t advancePercent;  // clock time per millisecond slept
    int stepEvery;                // cycles per filter step; 0 = no filter
};

class CyclicSmoothing : public CyclicThread, public testing::WithParamInterface<TSmoothingCase> {};

TEST_P(CyclicSmoothing, CommandTakesTheGainOfTheRemainingDistancePerFilterStep) {
    const TSmoothingCase& c = GetParam();
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 1000.0}});
    Activate(0, 10.0);  // 10000 raw, no rate limit
    block::StoreGain(map, c.gain);
    clock.advancePercent = c.advancePercent;

    Run<TMyThreadCyclic>(60);

    std::vector<std::pair<int, int>> expected;
    if (c.stepEvery == 0) {
        expected.emplace_back(1, 10000);
    } else {
        double command = 0;
        int last = 0;
        for (int cycle = c.stepEvery; cycle < 60; cycle += c.stepEvery) {
            command = command + (10.0 - command) * c.gain;
            const int raw = static_cast<int>(std::round(command * 1000.0));
            if (raw != last) expected.emplace_back(cycle, raw);
            last = raw;
        }
    }
    EXPECT_EQ(GoalsOf("heron", 1), expected);
}

INSTANTIATE_TEST_SUITE_P(Gains, CyclicSmoothing,
                         testing::Values(TSmoothingCase{"one_percent_per_5_ms_cycle", 0.01, 100, 1},
                                         // Cycles 2 ms apart on the clock: one step per 4 ms.
                                         TSmoothingCase{"at_most_one_step_per_4_ms", 0.01, 40, 2},
                                         TSmoothingCase{"half_per_step", 0.5, 100, 1},
                                         TSmoothingCase{"gain_0_does_not_smooth", 0.0, 100, 0},
                                         TSmoothingCase{"gain_1_does_not_smooth", 1.0, 100, 0},
                                         TSmoothingCase{"gain_above_1_does_not_smooth", 1.5, 100, 0},
                                         TSmoothingCase{"gain_not_a_number_does_not_smooth", kNaN, 100, 0}),
                         [](const auto& info) { return info.param.what; });

TEST_F(CyclicThread, ReleasedServoFollowsItsPresentAngleAndStartsFromThere) {
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 100.0}});
    Write(TDoubleArea::rangle, 0, 12.0);
    Write(TDoubleArea::wangle, 0, 30.0);
    Write(TDoubleArea::angaccel, 0, 90.0);
    block::StoreGain(map, 0.01);

    Run<TMyThreadCyclic>(60, [&](int cycle) {
        if (cycle == 5) Write(TDoubleArea::rangle, 0, 14.0);
        if (cycle == 10) block::StoreTorqueOn(map, 0, 1);
    });

    const auto goals = GoalsOf("heron", 1);
    ASSERT_GE(goals.size(), 4u);
    // Released, it is sent the angle it stands at, and follows it.
    EXPECT_EQ(goals[0], std::make_pair(0, 1200));
    EXPECT_EQ(goals[1], std::make_pair(5, 1400));
    // Switched on, it leaves from there toward the goal, never faster than
    // 90 degrees per second (45 raw units per cycle).
    int previous = 1400;
    for (std::size_t k = 2; k < goals.size(); ++k) {
        EXPECT_GE(goals[k].first, 10);
        EXPECT_GT(goals[k].second, previous);
        EXPECT_LE(goals[k].second - previous, 45);
        previous = goals[k].second;
    }
    EXPECT_LT(previous, 3000);
}

TEST_F(CyclicThread, PetrelSendsAReleasedServoNoGoal) {
    Bind("petrel");
    Configure({{0, 1, 0, 2048, 4095, 10.0}});
    Write(TDoubleArea::rangle, 0, 12.0);
    Write(TDoubleArea::wangle, 0, 12.0);

    Run<TMyThreadCyclic>(8, [&](int cycle) {
        if (cycle == 2) DeviceTable.resend[0] = 1;
        if (cycle == 5) block::StoreTorqueOn(map, 0, 1);
    });

    // The asked resend is used up without a write.
    EXPECT_EQ(GoalsOf("petrel", 1, false), (std::vector<std::pair<int, int>>{{5, 2168}}));
    EXPECT_EQ(DeviceTable.resend[0], 0);
}

// ---- Life of the thread ---------------------------------------------------

TEST_F(CyclicThread, WaitsHalfASecondThenPausesAtLeast5MsPerCycle) {
    Bind("heron");
    for (const auto& [delay, pause] : std::vector<std::pair<int, int>>{{1, 5}, {-3, 5}, {5, 5}, {9, 9}}) {
        SCOPED_TRACE(delay);
        clock.sleeps.clear();
        control.ClearCalls();
        Run<TMyThreadCyclic>(3, {}, delay);
        EXPECT_EQ(clock.sleeps, (std::vector<int>{500, pause, pause, pause}));
    }
}

TEST_F(CyclicThread, WithoutServosMakesNoWriteAndRunsUntilThePortEnds) {
    Bind("plover");
    Run<TMyThreadCyclic>(25);
    const auto calls = control.Calls();
    EXPECT_EQ(calls.size(), 25u);
    for (const auto& call : calls) EXPECT_EQ(call.entry, STAND_IN_ACTIVE);
    EXPECT_EQ(DrainedLog(),
              (std::vector<std::string>{">TMyThreadCyclic ......executed\r", ">TMyThreadCyclic ......terminated\r"}));
}

TEST_F(CyclicThread, UnknownBaseNameOrMissingBlockEndsAtOnce) {
    ASSERT_TRUE(BindDriver("petrel_no_optional", "DX_"));
    control = TStandInControl::OfBoundDriver();
    control.Reset();
    devid = DriverApi.OpenPort("stand-in", 115200);
    Configure({{0, 1, 0, 2048, 4095, 10.0}});
    block::StoreTorqueOn(map, 0, 1);

    for (const PMemMap target : {map, static_cast<PMemMap>(nullptr)}) {
        control.ClearCalls();
        TMyThreadCyclic thread(1, devid, target, queue, clock);
        thread.WaitFor();
        EXPECT_TRUE(thread.Finished());
        EXPECT_EQ(control.CallCount(), 0);
    }
    EXPECT_EQ(DrainedLog(),
              (std::vector<std::string>{">TMyThreadCyclic ......executed\r", ">TMyThreadCyclic ......terminated\r",
                                        ">TMyThreadCyclic ......executed\r", ">TMyThreadCyclic ......terminated\r"}));
}

TEST_F(CyclicThread, EndsWhenToldToWhileThePortStaysActive) {
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 100.0}});
    Activate(0, 10.0, 90.0);
    {
        TMyThreadCyclic thread(1, devid, map, queue, clock);
        thread.Terminate();
        thread.WaitFor();
        EXPECT_TRUE(thread.Finished());
    }
    EXPECT_EQ(DrainedLog().back(), ">TMyThreadCyclic ......terminated\r");
}

// A synchronous write that raises an exception the first time.
std::atomic<int> throwing_writes{0};
TDrvWriteSyncData real_write_sync = nullptr;

int32_t DBS_DRIVER_CALL ThrowingWriteSync(TDrvHandle handle, const uint8_t* data, int32_t length, TDrvStatus* status) {
    if (throwing_writes.fetch_sub(1) > 0) throw std::runtime_error("driver fault");
    return real_write_sync(handle, data, length, status);
}

TEST_F(CyclicThread, ExceptionFromTheWriteIsLoggedAndItsGoalsAreNotRepeated) {
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 100.0}});
    Activate(0, 10.0);
    real_write_sync = DriverApi.WriteSyncData;
    DriverApi.WriteSyncData = ThrowingWriteSync;
    throwing_writes = 1;

    Run<TMyThreadCyclic>(6, [&](int cycle) {
        if (cycle == 4) Write(TDoubleArea::wangle, 0, 11.0);
    });

    EXPECT_EQ(GoalsOf("heron", 1), (std::vector<std::pair<int, int>>{{4, 1100}}));
    EXPECT_EQ(DrainedLog(),
              (std::vector<std::string>{">TMyThreadCyclic ......executed\r", ">TMyThreadCyclic !!EXCEPTION!!\r",
                                        ">TMyThreadCyclic ......terminated\r"}));
}

// A synchronous write whose outcome the test chooses: the stand-in takes
// the data, then the writes numbered in `failing_writes` (from 0) report
// `write_failure`.
struct TWriteOutcome {
    std::string what;
    int32_t result;
    TDrvStatus status;
};

void PrintTo(const TWriteOutcome& outcome, std::ostream* os) { *os << outcome.what; }

std::atomic<int> writes_made{0};
std::set<int> failing_writes;
TWriteOutcome write_failure;

int32_t DBS_DRIVER_CALL ScriptedWriteSync(TDrvHandle handle, const uint8_t* data, int32_t length, TDrvStatus* status) {
    const int32_t result = real_write_sync(handle, data, length, status);
    if (failing_writes.count(writes_made.fetch_add(1)) == 0) return result;
    *status = write_failure.status;
    return write_failure.result;
}

class CyclicFailedWrite : public CyclicThread, public testing::WithParamInterface<TWriteOutcome> {};

// A write that reports a failure may not have delivered its goals: they
// are sent once more, changed or not. When that repeat fails too, they
// wait for a change or an asked resend: a servo that does not answer
// must not keep every goal going out every cycle. The goals of a write
// that succeeded are not repeated.
TEST_P(CyclicFailedWrite, SendsItsGoalsAgainOnceNextCycle) {
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 100.0}, {1, 2, -30000, 0, 30000, 100.0}});
    Activate(0, 5.0);
    Activate(1, 6.0);
    real_write_sync = DriverApi.WriteSyncData;
    DriverApi.WriteSyncData = ScriptedWriteSync;
    write_failure = GetParam();

    const std::vector<TGoal> both = {{1, 500}, {2, 600}};
    const std::vector<TGoal> second = {{2, 600}};
    using TCycles = std::vector<std::vector<TGoal>>;
    struct TRow {
        std::set<int> failing;
        bool firstSilent;  // the poll thread finds servo 1 silent
        TCycles expected;
    };
    // Write 0 carries both goals; write 1 the asked resend of servo 2 (or
    // the first write again when write 0 failed). A silent servo is left
    // out of the repeat: it is sent its goal when it answers again.
    for (const auto& row : {TRow{{0}, false, {{}, both, both, second, {}, {}, {}}},
                            TRow{{1}, false, {{}, both, {}, second, second, {}, {}}},
                            TRow{{0, 1}, false, {{}, both, both, second, {}, {}, {}}},
                            TRow{{1, 2}, false, {{}, both, {}, second, second, {}, {}}},
                            TRow{{0}, true, {{}, both, second, second, {}, {}, {}}}}) {
        SCOPED_TRACE(testing::PrintToString(row.failing) + (row.firstSilent ? " servo 1 silent" : ""));
        control.ClearCalls();
        writes_made = 0;
        failing_writes = row.failing;
        DeviceTable.silent[0] = row.firstSilent ? 1 : 0;
        Run<TMyThreadCyclic>(7, [&](int cycle) {
            if (cycle == 3) DeviceTable.resend[1] = 1;
        });
        EXPECT_EQ(GoalsByCycle("heron"), row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, CyclicFailedWrite,
                         testing::Values(TWriteOutcome{"result_0", 0, STAND_IN_STATUS_NO_REPLY},
                                         // The KRS driver's way: 1 once the block is well formed,
                                         // the status word tells that a servo's write failed.
                                         TWriteOutcome{"status_word_set", 1, STAND_IN_STATUS_NO_REPLY},
                                         TWriteOutcome{"result_0_without_status", 0, 0}),
                         [](const auto& info) { return info.param.what; });

// ---- Pace ------------------------------------------------------------------

// The pause and the cap a faster pace sets, every series taking the cap
// in one write; petrel's one fewer never leaves a write with no entry.
TEST_F(CyclicThread, APaceSetsThePauseAndTheGoalsOfEachWrite) {
    struct TCase {
        std::string series;
        TExchangePace pace;
        int servos;
        std::vector<std::size_t> entries;  // of the writes of cycles 1 to 3
    };
    for (const auto& c : {TCase{"heron", {2, 10}, 12, {10, 2, 0}}, TCase{"egret", {1, 30}, 30, {30, 0, 0}},
                          TCase{"petrel", {5, 1}, 3, {1, 1, 1}}, TCase{"petrel", {5, 2}, 3, {1, 1, 1}},
                          TCase{"plover", {3, 7}, 9, {7, 2, 0}}}) {
        SCOPED_TRACE(c.series + " " + std::to_string(c.pace.cycleMs) + " ms, " + std::to_string(c.pace.goalsPerCycle));
        Bind(c.series);
        for (int i = 0; i < c.servos; ++i) {
            Configure({{i, i + 1, 0, 2048, 4095, 10.0}});
            Activate(i, 1.0 + i);
        }
        SystemLimitNum = c.pace.goalsPerCycle - 1;
        clock.sleeps.clear();
        Run<TMyThreadCyclic>(4, {}, 1, c.pace);
        const auto cycles = GoalsByCycle(c.series);
        ASSERT_EQ(cycles.size(), 4u);
        for (std::size_t k = 0; k < c.entries.size(); ++k) EXPECT_EQ(cycles[k + 1].size(), c.entries[k]) << k;
        ASSERT_GE(clock.sleeps.size(), 3u);
        EXPECT_EQ(clock.sleeps[1], c.pace.cycleMs);
        DeviceTable = TDeviceTable{};
    }
}

}  // namespace
