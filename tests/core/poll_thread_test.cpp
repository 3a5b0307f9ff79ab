#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "cyclic_thread.h"
#include "exchange_rig.h"
#include "exchange_series.h"
#include "poll_thread.h"

namespace {

using block::TDoubleArea;

class PollThread : public ExchangeTest {
protected:
    // The IDs read in each pass, in order.
    std::vector<std::vector<int>> ReadsByPass() const {
        std::vector<std::vector<int>> passes;
        for (const auto& pass : CallsByPass()) {
            passes.emplace_back();
            for (const auto& call : pass)
                if (call.entry == STAND_IN_READ_BLOCK_DATA) passes.back().push_back(call.id);
        }
        return passes;
    }

    // The torque writes of each pass as (ID, value).
    std::vector<std::vector<std::pair<int, int>>> TorqueWritesByPass(TStandInEntry entry, int address) const {
        std::vector<std::vector<std::pair<int, int>>> passes;
        for (const auto& pass : CallsByPass()) {
            passes.emplace_back();
            for (const auto& call : pass) {
                if (call.entry != STAND_IN_WRITE_BYTE_DATA && call.entry != STAND_IN_WRITE_WORD_DATA) continue;
                EXPECT_EQ(call.entry, entry);
                EXPECT_EQ(call.address, address);
                passes.back().emplace_back(call.id, call.number);
            }
        }
        return passes;
    }
};

// ---- Present state -------------------------------------------------------

struct TDecodeCase {
    std::string what;
    std::string series;
    std::int32_t position;  // raw, as the servo reports it
    std::int32_t center;
    double gain;
    std::int32_t load;  // as the stand-in encodes it for the series
    double angle;
    double torque;
    int address;
    int length;
};

class PollDecode : public PollThread, public testing::WithParamInterface<TDecodeCase> {};

TEST_P(PollDecode, PresentAngleLoadAndStatusReachTheBlock) {
    const TDecodeCase& c = GetParam();
    Bind(c.series);
    Configure({{2, 9, -32768, c.center, 65535, c.gain}});
    control.SetPosition(9, c.position);
    control.SetLoad(9, c.load);
    // A servo may answer with a status word and still deliver its data.
    control.SetStatus(9, 0x0021);
    Write(TDoubleArea::rangle, 2, 777.0);

    Run<TMyThreadPoll>(1);

    EXPECT_DOUBLE_EQ(Read(TDoubleArea::rangle, 2), c.angle);
    EXPECT_DOUBLE_EQ(Read(TDoubleArea::rtorque, 2), c.torque);
    EXPECT_EQ(block::LoadAlarm(map, 2), 0x0021);
    const auto reads = control.Calls(STAND_IN_READ_BLOCK_DATA);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].id, 9);
    EXPECT_EQ(reads[0].address, c.address);
    EXPECT_EQ(reads[0].length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Series, PollDecode,
    testing::Values(
        // Load 0x464: magnitude 100, bit 10 set.
        TDecodeCase{"petrel_negative_load", "petrel", 3048, 2048, 10.0, -100, 100.0, -100 * 12.0 / 1023, 36, 6},
        TDecodeCase{"petrel_full_load_unsigned_position", "petrel", 65000, 0, 100.0, 1023, 650.0, 12.0, 36, 6},
        TDecodeCase{"heron_load_minus_1000", "heron", -300, 0, -3.0, -1000, 100.0, -6.5, 42, 8},
        // Negative gain with a centre: the angle whose goal is this raw.
        TDecodeCase{"heron_negative_gain_with_centre", "heron", 100, 50, -10.0, 1000, -5.0, 6.5, 42, 8},
        TDecodeCase{"plover_signed_position", "plover", -2000, 0, 4.0, -250, -500.0, -2.5, 36, 30},
        TDecodeCase{"egret_load_unscaled", "egret", 12345, 345, 100.0, -1234, 120.0, -1234.0, 44, 28},
        TDecodeCase{"gain_0_gives_angle_0", "egret", 12345, 345, 0.0, 5, 0.0, 5.0, 44, 28}),
    [](const auto& info) { return info.param.what; });

TEST_F(PollThread, ServoThatDoesNotAnswerKeepsItsValuesAndShowsItsStatus) {
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 10.0}, {1, 2, -30000, 0, 30000, 10.0}});
    control.SetPosition(1, 100);
    control.SetLoad(1, 2000);
    control.SetPosition(2, 200);

    Run<TMyThreadPoll>(2, [&](int pass) {
        if (pass != 1) return;
        control.SetSilent(1, 1);
        control.SetStatus(1, 0x0004);
        control.SetPosition(1, 150);
        control.SetPosition(2, 250);
    });

    EXPECT_DOUBLE_EQ(Read(TDoubleArea::rangle, 0), 10.0);
    EXPECT_DOUBLE_EQ(Read(TDoubleArea::rtorque, 0), 13.0);
    EXPECT_EQ(block::LoadAlarm(map, 0), STAND_IN_STATUS_NO_REPLY | 0x0004);
    // The pass went on with the next servo.
    EXPECT_DOUBLE_EQ(Read(TDoubleArea::rangle, 1), 25.0);
    EXPECT_EQ(block::LoadAlarm(map, 1), 0);
    EXPECT_EQ(ReadsByPass(), (std::vector<std::vector<int>>{{1, 2}, {1, 2}}));
}

TEST_F(PollThread, PloverCopiesTheSixWordsOfServoId4Only) {
    Bind("plover");
    Configure({{0, 3, -30000, 0, 30000, 1.0}, {5, 4, -30000, 0, 30000, 1.0}});
    std::vector<uint8_t> words4(24);
    std::vector<uint8_t> words3(24);
    for (int k = 0; k < 24; ++k) {
        words4[static_cast<std::size_t>(k)] = static_cast<uint8_t>(0xA0 + k);
        words3[static_cast<std::size_t>(k)] = static_cast<uint8_t>(0x10 + k);
    }
    ASSERT_EQ(control.PokeRegisters(4, 42, words4.data(), 24), 1);
    ASSERT_EQ(control.PokeRegisters(3, 42, words3.data(), 24), 1);
    const auto cal = [&] {
        std::vector<uint8_t> bytes(24);
        for (int k = 0; k < block::kCalWords; ++k) {
            const std::uint32_t word = block::LoadCalWord(map, k);
            std::memcpy(bytes.data() + 4 * k, &word, 4);
        }
        return bytes;
    };

    std::vector<uint8_t> afterFirst;
    Run<TMyThreadPoll>(3, [&](int pass) {
        if (pass == 1) {
            afterFirst = cal();
            // Not read: the copy stays.
            control.SetSilent(4, 1);
            words3[0] = 0xEE;
            control.PokeRegisters(3, 42, words3.data(), 24);
        }
    });

    EXPECT_EQ(afterFirst, words4);
    EXPECT_EQ(cal(), words4);
    EXPECT_TRUE(control.Calls(STAND_IN_WRITE_BYTE_DATA).empty());
    EXPECT_TRUE(control.Calls(STAND_IN_WRITE_WORD_DATA).empty());
}

// ---- Torque ----------------------------------------------------------------

struct TTorqueCase {
    std::string series;
    TStandInEntry entry;
    int address;
    int on;   // value written for torqueon 1
    int off;  // value written for torqueon 0
};

class PollTorque : public PollThread, public testing::WithParamInterface<TTorqueCase> {};

TEST_P(PollTorque, EachChangeOfTorqueonIsWrittenOnceAndAsksForAResend) {
    const TTorqueCase& c = GetParam();
    Bind(c.series);
    Configure({{0, 3, -30000, 0, 30000, 1.0}});

    std::vector<int> resendBeforePass;
    Run<TMyThreadPoll>(5, [&](int pass) {
        resendBeforePass.push_back(DeviceTable.resend[0]);
        DeviceTable.resend[0] = 0;
        if (pass == 1) block::StoreTorqueOn(map, 0, 1);
        if (pass == 3) block::StoreTorqueOn(map, 0, 0);
    });
    resendBeforePass.push_back(DeviceTable.resend[0]);

    // The first pass writes the state torqueon holds at the start.
    const std::vector<std::vector<std::pair<int, int>>> expected = {{{3, c.off}}, {{3, c.on}}, {}, {{3, c.off}}, {}};
    EXPECT_EQ(TorqueWritesByPass(c.entry, c.address), expected);
    EXPECT_EQ(resendBeforePass, (std::vector<int>{0, 1, 1, 0, 1, 0}));
    EXPECT_EQ(control.Torque(3), c.off);
}

INSTANTIATE_TEST_SUITE_P(Series, PollTorque,
                         testing::Values(TTorqueCase{"petrel", STAND_IN_WRITE_BYTE_DATA, 24, 1, 0},
                                         TTorqueCase{"heron", STAND_IN_WRITE_BYTE_DATA, 36, 1, 0},
                                         TTorqueCase{"egret", STAND_IN_WRITE_WORD_DATA, 40, 0, 2}),
                         [](const auto& info) { return info.param.series; });

TEST_F(PollThread, TorqueonByteIsWrittenAsTheClientLeftIt) {
    Bind("petrel");
    Configure({{0, 3, 0, 0, 4095, 1.0}});
    block::StoreTorqueOn(map, 0, 0x5A);
    Run<TMyThreadPoll>(1);
    EXPECT_EQ(control.Torque(3), 0x5A);
}

TEST_F(PollThread, PloverNeverWritesTorque) {
    Bind("plover");
    Configure({{0, 3, -30000, 0, 30000, 1.0}});
    Run<TMyThreadPoll>(3, [&](int pass) { block::StoreTorqueOn(map, 0, pass == 1 ? 1 : 0); });
    EXPECT_TRUE(control.Calls(STAND_IN_WRITE_BYTE_DATA).empty());
    EXPECT_TRUE(control.Calls(STAND_IN_WRITE_WORD_DATA).empty());
    EXPECT_EQ(DeviceTable.resend[0], 0);
}

// A torque write that fails is made once more at once; then it waits
// while the servo does not answer (trying would cost the others its
// time-outs), and is made again in the first pass the servo answers.
TEST_F(PollThread, FailedTorqueWriteIsMadeOnceMoreThenAgainWhenTheServoAnswers) {
    Bind("heron");
    Configure({{0, 3, -30000, 0, 30000, 1.0}, {1, 4, -30000, 0, 30000, 1.0}});
    block::StoreTorqueOn(map, 0, 1);
    block::StoreTorqueOn(map, 1, 1);
    control.SetSilent(3, 1);

    std::vector<std::uint16_t> alarms;  // servo 3's, after each pass
    Run<TMyThreadPoll>(5, [&](int pass) {
        if (pass > 0) alarms.push_back(block::LoadAlarm(map, 0));
        if (pass == 1) DeviceTable.resend[0] = 0;
        if (pass == 3) control.SetSilent(3, 0);
    });

    const std::vector<std::vector<std::pair<int, int>>> expected = {{{3, 1}, {3, 1}, {4, 1}}, {}, {}, {{3, 1}}, {}};
    EXPECT_EQ(TorqueWritesByPass(STAND_IN_WRITE_BYTE_DATA, 36), expected);
    EXPECT_EQ(control.Torque(3), 1);
    // The alarm word shows the failure until the servo took it.
    EXPECT_EQ(alarms, (std::vector<std::uint16_t>{STAND_IN_STATUS_NO_REPLY, STAND_IN_STATUS_NO_REPLY,
                                                  STAND_IN_STATUS_NO_REPLY, 0}));
    // Switched on, and answering again: its goal is asked for.
    EXPECT_EQ(DeviceTable.resend[0], 1);
    EXPECT_EQ(DeviceTable.resend[1], 1);
    // Its silence and its return are said once each, not on every pass.
    EXPECT_EQ(DrainedLog(),
              (std::vector<std::string>{
                  ">TMyThreadPoll ......executed\r", ">TMyThreadPoll ID 3 (index 0) does not answer [0x8000]\r",
                  ">TMyThreadPoll torque on not taken by ID 3 [0x8000], tried again\r",
                  ">TMyThreadPoll ID 3 (index 0) answers again\r", ">TMyThreadPoll ......terminated\r"}));
}

// The poll thread's torque write reaches the cyclic thread as a resend:
// between two cycles whose goals did not change, a whole poll pass runs.
TEST_F(PollThread, TorqueChangeMakesTheCyclicThreadSendTheGoalAgain) {
    Bind("heron");
    Configure({{0, 3, -30000, 0, 30000, 100.0}});
    Write(TDoubleArea::wangle, 0, 5.0);
    block::StoreTorqueOn(map, 0, 1);

    TScriptedClock pollClock;
    int sleeps = 0;
    std::vector<int> goalWrites;  // cycles in which the goal went out
    clock.OnSleep = [&](int) {
        goalWrites.push_back(static_cast<int>(control.Calls(STAND_IN_WRITE_SYNC_DATA).size()));
        ++sleeps;
        if (sleeps == 5) {
            // One pass: the port answers Active 0 once, after its reads.
            pollClock.OnSleep = [&](int) { control.SetActive(0); };
            TMyThreadPoll poll(1, devid, map, queue, pollClock);
            poll.WaitFor();
            control.SetActive(1);
        }
        if (sleeps == 8) control.SetActive(0);
    };
    {
        TMyThreadCyclic cyclic(1, devid, map, queue, clock);
        cyclic.WaitFor();
    }
    clock.OnSleep = nullptr;

    // Sleeps: the start wait, then one per cycle. The goal went out in the
    // second cycle, and again in the cycle after the poll pass.
    EXPECT_EQ(goalWrites, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 2}));
    EXPECT_EQ(control.Calls(STAND_IN_WRITE_BYTE_DATA).size(), 1u);
    EXPECT_EQ(DeviceTable.resend[0], 0);
}

// ---- The cap and the round robin ------------------------------------------

struct TPollCapCase {
    std::string series;
};

class PollCap : public PollThread, public testing::WithParamInterface<TPollCapCase> {
protected:
    // `count` servos at the end and the start of the poll range, bus ID =
    // position in the list + 1; torqueon 1 for all.
    void ConfigureServos(int count) {
        const TExchangeSeries& series = *FindExchangeSeries(GetParam().series);
        for (int k = 0; k < count; ++k) {
            const int index = k < count / 2 ? series.pollLast - count / 2 + 1 + k : k - count / 2;
            Configure({{index, k + 1, 0, 0, 30000, 1.0}});
            block::StoreTorqueOn(map, index, 1);
        }
    }
};

TEST_P(PollCap, UpToSevenServosAreAllReadEveryPassInIndexOrder) {
    Bind(GetParam().series);
    ConfigureServos(7);
    Run<TMyThreadPoll>(4);
    const std::vector<int> order = {4, 5, 6, 7, 1, 2, 3};
    EXPECT_EQ(ReadsByPass(), (std::vector<std::vector<int>>(4, order)));
}

TEST_P(PollCap, TenServosAreEachReadAndSwitchedWithinEveryTwoPasses) {
    Bind(GetParam().series);
    ConfigureServos(10);

    Run<TMyThreadPoll>(12);

    const auto passes = ReadsByPass();
    ASSERT_EQ(passes.size(), 12u);
    for (std::size_t pass = 0; pass + 1 < passes.size(); ++pass) {
        EXPECT_EQ(passes[pass].size(), 7u) << "pass " << pass;
        std::set<int> ids(passes[pass].begin(), passes[pass].end());
        ids.insert(passes[pass + 1].begin(), passes[pass + 1].end());
        EXPECT_EQ(ids.size(), 10u) << "passes " << pass << " and " << pass + 1;
    }
    if (GetParam().series != "plover") {
        std::set<int> switched;
        for (const auto& call : control.Calls())
            if (call.entry == STAND_IN_WRITE_BYTE_DATA || call.entry == STAND_IN_WRITE_WORD_DATA)
                switched.insert(call.id);
        EXPECT_EQ(switched.size(), 10u);
        for (int id = 1; id <= 10; ++id)
            EXPECT_EQ(control.Torque(static_cast<uint8_t>(id)), GetParam().series == "egret" ? 0 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Series, PollCap,
                         testing::Values(TPollCapCase{"petrel"}, TPollCapCase{"heron"}, TPollCapCase{"plover"},
                                         TPollCapCase{"egret"}),
                         [](const auto& info) { return info.param.series; });

// ---- Life of the thread ---------------------------------------------------

TEST_F(PollThread, EmptyPassPausesElevenMillisecondsAndOnlyAsksActive) {
    Bind("heron");
    for (const auto& [delay, pause] : std::vector<std::pair<int, int>>{{1, 1}, {0, 1}, {3, 3}}) {
        SCOPED_TRACE(delay);
        clock.sleeps.clear();
        control.ClearCalls();
        Run<TMyThreadPoll>(3, {}, delay);
        EXPECT_EQ(clock.sleeps, (std::vector<int>{pause, 10, pause, 10, pause, 10}));
        EXPECT_EQ(control.Calls().size(), control.Calls(STAND_IN_ACTIVE).size());
    }
}

TEST_F(PollThread, PausesAfterEachServo) {
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 1.0}, {4, 2, -30000, 0, 30000, 1.0}});
    Run<TMyThreadPoll>(2);
    EXPECT_EQ(clock.sleeps, (std::vector<int>{1, 1, 1, 1, 1, 1}));
}

TEST_F(PollThread, UnknownBaseNameIdlesUntilThePortEnds) {
    ASSERT_TRUE(BindDriver("petrel_no_optional", "DX_"));
    control = TStandInControl::OfBoundDriver();
    control.Reset();
    devid = DriverApi.OpenPort("stand-in", 115200);
    control.ClearCalls();
    Configure({{0, 1, 0, 0, 4095, 1.0}});

    Run<TMyThreadPoll>(4);

    EXPECT_EQ(clock.sleeps, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(control.Calls().size(), 4u);
    EXPECT_EQ(control.Calls(STAND_IN_ACTIVE).size(), 4u);
    EXPECT_EQ(DrainedLog(),
              (std::vector<std::string>{">TMyThreadPoll ......executed\r", ">TMyThreadPoll ......terminated\r"}));
}

TEST_F(PollThread, WithoutABlockEndsAtOnce) {
    Bind("heron");
    Configure({{0, 1, 0, 0, 4095, 1.0}});
    TMyThreadPoll thread(1, devid, nullptr, queue, clock);
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(control.CallCount(), 0);
    EXPECT_EQ(DrainedLog(),
              (std::vector<std::string>{">TMyThreadPoll ......executed\r", ">TMyThreadPoll ......terminated\r"}));
}

// A block read that raises an exception the first time.
std::atomic<int> throwing_reads{0};
TDrvReadBlockData real_read_block = nullptr;

int32_t DBS_DRIVER_CALL ThrowingReadBlock(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t* buffer,
                                          int32_t length, TDrvStatus* status) {
    if (throwing_reads.fetch_sub(1) > 0) throw std::runtime_error("driver fault");
    return real_read_block(handle, id, address, buffer, length, status);
}

TEST_F(PollThread, ExceptionLeavesTheServoForTheNextPass) {
    Bind("heron");
    Configure({{0, 1, -30000, 0, 30000, 10.0}, {1, 2, -30000, 0, 30000, 10.0}});
    control.SetPosition(1, 100);
    control.SetPosition(2, 200);
    block::StoreTorqueOn(map, 0, 1);
    block::StoreTorqueOn(map, 1, 1);
    block::StoreAlarm(map, 0, 0x7777);
    real_read_block = DriverApi.ReadBlockData;
    DriverApi.ReadBlockData = ThrowingReadBlock;
    throwing_reads = 1;

    double angleAfterFirst = -1;
    std::uint16_t alarmAfterFirst = 0;
    Run<TMyThreadPoll>(2, [&](int pass) {
        if (pass != 1) return;
        angleAfterFirst = Read(TDoubleArea::rangle, 0);
        alarmAfterFirst = block::LoadAlarm(map, 0);
    });

    // Nothing of servo 1 happened in the first pass, the torque included;
    // the second pass did it all. Servo 2 was not held up.
    EXPECT_EQ(angleAfterFirst, 0.0);
    EXPECT_EQ(alarmAfterFirst, 0x7777);
    EXPECT_EQ(TorqueWritesByPass(STAND_IN_WRITE_BYTE_DATA, 36),
              (std::vector<std::vector<std::pair<int, int>>>{{{2, 1}}, {{1, 1}}}));
    EXPECT_DOUBLE_EQ(Read(TDoubleArea::rangle, 0), 10.0);
    EXPECT_DOUBLE_EQ(Read(TDoubleArea::rangle, 1), 20.0);
    EXPECT_EQ(block::LoadAlarm(map, 0), 0);
    EXPECT_EQ(DrainedLog(),
              (std::vector<std::string>{">TMyThreadPoll ......executed\r", ">TMyThreadPoll !!EXCEPTION!!\r",
                                        ">TMyThreadPoll ......terminated\r"}));
}

// ---- Pace ------------------------------------------------------------------

// A driver whose goal replies brought the position of bus ID 2, and of no
// other servo.
int32_t DBS_DRIVER_CALL ReplyOfIdTwo(TDrvHandle, uint8_t id, uint16_t* position) {
    if (id != 2) return 0;
    *position = static_cast<uint16_t>(-700);
    return 1;
}

// At a faster pace a replied position goes into the block without a read
// of it: that servo's load alone is read, the others as ever, a few
// servos a pass. The described pace reads every position.
TEST_F(PollThread, AFasterPaceTakesRepliedPositionsAndReadsOnlyTheLoadOfThoseServos) {
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "described");
        Bind("heron");
        Configure({{0, 1, -30000, 0, 30000, 10.0}, {1, 2, -30000, 0, 30000, 10.0}, {2, 3, -30000, 0, 30000, 10.0}});
        for (const int id : {1, 2, 3}) control.SetPosition(static_cast<uint8_t>(id), 300);
        DriverApi.ReplyPosition = ReplyOfIdTwo;
        Run<TMyThreadPoll>(3, {}, 1, fast ? TExchangePace{1, 17} : TExchangePace{});

        EXPECT_DOUBLE_EQ(Read(TDoubleArea::rangle, 0), 30.0);
        EXPECT_DOUBLE_EQ(Read(TDoubleArea::rangle, 1), fast ? -70.0 : 30.0);
        std::vector<std::vector<std::tuple<int, int, int>>> reads;  // (ID, address, length) by pass
        for (const auto& pass : CallsByPass()) {
            reads.emplace_back();
            for (const auto& call : pass)
                if (call.entry == STAND_IN_READ_BLOCK_DATA)
                    reads.back().emplace_back(call.id, call.address, call.length);
        }
        using R = std::tuple<int, int, int>;
        const std::vector<std::vector<R>> expected =
            fast ? std::vector<std::vector<R>>{{{1, 42, 8}, {2, 48, 2}},
                                               {{3, 42, 8}, {1, 42, 8}},
                                               {{2, 48, 2}, {3, 42, 8}}}
                 : std::vector<std::vector<R>>{{{1, 42, 8}, {2, 42, 8}, {3, 42, 8}},
                                               {{1, 42, 8}, {2, 42, 8}, {3, 42, 8}},
                                               {{1, 42, 8}, {2, 42, 8}, {3, 42, 8}}};
        EXPECT_EQ(reads, expected);
        DeviceTable = TDeviceTable{};
    }
}

}  // namespace
