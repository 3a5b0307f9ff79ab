// The exchange threads end to end: a client of the block, both threads on
// the real clock, the KRS driver osprey loaded the way the server loads it,
// and simulated KRS servos on a pseudo-terminal. Timing is checked only
// from below (the rate limit holds whatever the machine's load); waits
// are generous, for a busy machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/memory_log_box.h"
#include "block_client.h"
#include "block_fields.h"
#include "common/block_names.h"
#include "cyclic_thread.h"
#include "device_table.h"
#include "driver_api.h"
#include "krs_sim.h"
#include "log_queue.h"
#include "osprey.h"
#include "common/other_user.h"
#include "poll_thread.h"
#include "random_faults.h"
#include "shared_block.h"

namespace {

using block::TDoubleArea;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kCenter = 7500;
// Raw units per degree: 8000 units over 270 degrees.
constexpr double kGain = 8000.0 / 270.0;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = TClock::now() + timeout;
    while (!done()) {
        if (TClock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Positions of the position commands (command 4) sent to `id`, in order.
std::vector<int> PositionCommands(const krs_sim::TKrsSim& sim, int id) {
    std::vector<int> positions;
    for (const auto& packet : sim.Packets())
        if (packet.size() == 3 && (packet[0] & 0xE0) == 0x80 && (packet[0] & 0x1F) == id)
            positions.push_back(packet[1] << 7 | packet[2]);
    return positions;
}

// The synchronous writes made, counted on their way to the driver.
std::atomic<int> sync_writes{0};
TDrvWriteSyncData real_write_sync = nullptr;

int32_t DBS_DRIVER_CALL CountedWriteSync(TDrvHandle handle, const uint8_t* data, int32_t length, TDrvStatus* status) {
    ++sync_writes;
    return real_write_sync(handle, data, length, status);
}

class ExchangeKrs : public testing::Test {
protected:
    // Servos `bus.Ids` on the line; slots 0 to `configured` - 1 hold the
    // servos with the IDs 0, 1, ... in the device table.
    explicit ExchangeKrs(
        krs_sim::TKrsSimOptions bus = {.ids = {0, 1, 2}, .echo = true, .baudrate = 115200, .wireTime = false},
        int configured = 3)
        : sim(std::move(bus)), configured_(configured) {}

    void SetUp() override {
        shared.CreateAndMap();
        ASSERT_TRUE(shared.IsAvailable());
        client = TBlockClient::Open(guard.name);
        ASSERT_TRUE(client.IsOpen()) << client.Error();
        ASSERT_TRUE(BindDriver("osprey", "KRS_")) << DriverApi.hModule.Error();
        devid = DriverApi.OpenPort(sim.DevicePath().c_str(), 115200);
        ASSERT_NE(devid, 0u);
        // Room for a busy machine in every reply time-out.
        DriverApi.SetTimeOutOffset(devid, 100);
        for (int i = 0; i < configured_; ++i) {
            const auto slot = static_cast<std::size_t>(i);
            DeviceTable.ids[slot] = i;
            DeviceTable.minpos[slot] = 3500;
            DeviceTable.centerpos[slot] = kCenter;
            DeviceTable.maxpos[slot] = 11500;
            DeviceTable.ConversionGainOfAngle[slot] = kGain;
        }
    }

    void TearDown() override {
        StopMotion();
        if (devid != 0) DriverApi.ClosePort(devid);
        UnloadDriver();
        DeviceTable = TDeviceTable{};
    }

    void StartMotion() {
        cyclic = std::make_unique<TMyThreadCyclic>(1, devid, shared.MyPMemMap, queue);
        poll = std::make_unique<TMyThreadPoll>(1, devid, shared.MyPMemMap, queue);
    }

    void StopMotion() {
        cyclic.reset();
        poll.reset();
    }

    std::vector<std::string> Log() {
        TMemoryLogBox box;
        TSysLogCore drained({"sharemem.ini", "LOG", 1000, false}, &box, nullptr, ".");
        queue.Drain(drained);
        return box.lines;
    }

    PMemMap Client() const { return client.Map(); }

    TMemoryLogBox logBox;
    TSysLogCore log{{"sharemem.ini", "LOG", 1000, false}, &logBox, nullptr, "."};
    TBlockNameGuard guard;
    TSharedBlock shared{log, guard.name};
    TBlockClient client;
    krs_sim::TKrsSim sim;
    const int configured_;
    TDrvHandle devid = 0;
    TLogQueue queue;
    std::unique_ptr<TMyThreadCyclic> cyclic;
    std::unique_ptr<TMyThreadPoll> poll;
};

TEST_F(ExchangeKrs, ServoMovesToTheClientsGoalAtTheAskedRateAndReportsBack) {
    sim.SetCurrent(0, -7);
    StartMotion();
    // The first pass reads every servo and switches it off: torqueon is 0.
    ASSERT_TRUE(WaitUntil([&] { return block::Load(Client(), TDoubleArea::rtorque, 0) == -7.0; }));
    EXPECT_NEAR(block::Load(Client(), TDoubleArea::rangle, 0), 0.0, 1e-9);

    constexpr double kGoal = 30.0;
    constexpr double kRate = 90.0;
    const int target = kCenter + static_cast<int>(std::round(kGoal * kGain));
    block::Store(Client(), TDoubleArea::wangle, 0, kGoal);
    block::Store(Client(), TDoubleArea::angaccel, 0, kRate);
    const auto switchedOn = TClock::now();
    block::StoreTorqueOn(Client(), 0, 1);

    ASSERT_TRUE(WaitUntil([&] { return sim.State(0).goal == target; })) << sim.State(0).goal;
    const auto reached = TClock::now();
    // 30 degrees at 90 degrees per second: a third of a second at least,
    // less the one cycle whose time step began before the switch (more,
    // here: the cyclic thread was still in its start wait).
    EXPECT_GE(reached - switchedOn, std::chrono::milliseconds(333 - 20));
    EXPECT_TRUE(sim.State(0).torque);

    // The commands climbed from where the servo stood, never past the goal,
    // in steps no greater than the rate allows over a generous cycle.
    const std::vector<int> commands = PositionCommands(sim, 0);
    ASSERT_GE(commands.size(), 3u);
    int previous = kCenter;
    int moving = 0;
    for (const int position : commands) {
        if (position == 0) continue;  // the free command of the first pass
        EXPECT_GE(position, previous);
        EXPECT_LE(position, target);
        if (position > previous) ++moving;
        previous = position;
    }
    EXPECT_GE(moving, 3) << "the goal jumped instead of moving";

    // The servo gets there, and its present angle comes back.
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(block::Load(Client(), TDoubleArea::rangle, 0) - kGoal) < 0.1; }))
        << block::Load(Client(), TDoubleArea::rangle, 0);
    EXPECT_EQ(block::LoadAlarm(Client(), 0), 0);
    // The released servos stayed free.
    EXPECT_FALSE(sim.State(1).torque);
    EXPECT_FALSE(sim.State(2).torque);

    StopMotion();
    // The two threads start side by side; they end one after the other.
    auto lines = Log();
    ASSERT_EQ(lines.size(), 4u);
    std::sort(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines,
              (std::vector<std::string>{">TMyThreadCyclic ......executed\r", ">TMyThreadPoll ......executed\r",
                                        ">TMyThreadCyclic ......terminated\r", ">TMyThreadPoll ......terminated\r"}));
}

TEST_F(ExchangeKrs, ServoThatStopsAnsweringShowsItsStatusWordInAlarm) {
    sim.SetPresent(1, 8000);
    StartMotion();
    const double angle = (8000 - kCenter) / kGain;
    ASSERT_TRUE(WaitUntil([&] { return block::Load(Client(), TDoubleArea::rangle, 1) == angle; }));
    EXPECT_EQ(block::LoadAlarm(Client(), 1), 0);

    sim.SetFaults(1, {.noReply = true});
    ASSERT_TRUE(WaitUntil([&] { return (block::LoadAlarm(Client(), 1) & KRS_STATUS_TIMEOUT) != 0; }));
    sim.SetPresent(1, 9000);
    // The others go on being read, and servo 1 keeps its last angle.
    const double angle2 = (9500 - kCenter) / kGain;
    sim.SetPresent(2, 9500);
    ASSERT_TRUE(WaitUntil([&] { return block::Load(Client(), TDoubleArea::rangle, 2) == angle2; }));
    EXPECT_EQ(block::Load(Client(), TDoubleArea::rangle, 1), angle);

    // Answering again clears it.
    sim.SetFaults(1, {});
    ASSERT_TRUE(WaitUntil([&] { return block::LoadAlarm(Client(), 1) == 0; }));
}

TEST_F(ExchangeKrs, ThreadsEndByThemselvesWhenThePortGoes) {
    StartMotion();
    ASSERT_TRUE(WaitUntil([&] { return sim.Packets().size() >= 6; }));
    sim.Unplug();
    ASSERT_TRUE(WaitUntil([&] { return cyclic->Finished() && poll->Finished(); }));
}

// A goal the driver refuses as out of range (a hand-edited target file
// whose range reaches below 3000) goes out once; it is not repeated until
// it changes, and the next goal in range gets there.
TEST_F(ExchangeKrs, RefusedGoalIsNotRepeatedUntilItChanges) {
    real_write_sync = DriverApi.WriteSyncData;
    DriverApi.WriteSyncData = CountedWriteSync;
    DeviceTable.minpos[0] = 2000;
    for (int i = 0; i < 3; ++i) block::StoreTorqueOn(Client(), i, 1);
    StartMotion();
    // Switched on, and the goals of the first cycles sent.
    ASSERT_TRUE(WaitUntil([&] { return sync_writes.load() > 0; }));
    std::this_thread::sleep_for(100ms);
    for (uint8_t id = 0; id <= 2; ++id) ASSERT_TRUE(sim.State(id).torque);

    const int writes = sync_writes.load();
    block::Store(Client(), TDoubleArea::wangle, 0, (2300 - kCenter) / kGain);
    ASSERT_TRUE(WaitUntil([&] { return sync_writes.load() > writes; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sync_writes.load(), writes + 1);
    EXPECT_EQ(sim.State(0).goal, kCenter);

    block::Store(Client(), TDoubleArea::wangle, 0, 10.0);
    const int target = kCenter + static_cast<int>(std::round(10.0 * kGain));
    EXPECT_TRUE(WaitUntil([&] { return sim.State(0).goal == target; }));
}

// A servo switched on where it stands outside 3000..12000: the driver
// refuses to hold it there. Its alarm word says so on every poll, the log
// once, and it comes on once it is moved into range.
TEST_F(ExchangeKrs, RefusedTorqueOnShowsInTheAlarmWordUntilTheServoIsInRange) {
    sim.SetPresent(1, 2000);
    StartMotion();
    // The first pass switches every servo off: torqueon is 0.
    ASSERT_TRUE(WaitUntil([&] { return sim.Packets().size() >= 6; }));
    block::Store(Client(), TDoubleArea::wangle, 1, 5.0);
    block::StoreTorqueOn(Client(), 1, 1);

    ASSERT_TRUE(WaitUntil([&] { return block::LoadAlarm(Client(), 1) == KRS_STATUS_BAD_VALUE; }));
    int samples = 0;
    int refused = 0;
    for (const auto until = TClock::now() + 300ms; TClock::now() < until; ++samples) {
        if (block::LoadAlarm(Client(), 1) == KRS_STATUS_BAD_VALUE) ++refused;
        std::this_thread::sleep_for(100us);
    }
    EXPECT_EQ(refused, samples);
    EXPECT_FALSE(sim.State(1).torque);

    // Moved by hand into range: the next pass switches it on, and the goal
    // follows.
    sim.SetPresent(1, 5000);
    ASSERT_TRUE(WaitUntil([&] { return sim.State(1).torque; }));
    const int target = kCenter + static_cast<int>(std::round(5.0 * kGain));
    EXPECT_TRUE(WaitUntil([&] { return sim.State(1).goal == target; })) << sim.State(1).goal;
    EXPECT_TRUE(WaitUntil([&] { return block::LoadAlarm(Client(), 1) == 0; }));

    StopMotion();
    const auto lines = Log();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), ">TMyThreadPoll torque on not taken by ID 1 [0x0008], tried again\r"), 1)
        << testing::PrintToString(lines);
}

// A servo that missed its torque-on while it did not answer: switched on,
// and sent its goal, once it answers again.
TEST_F(ExchangeKrs, TorqueOnMissedWhileSilentIsMadeWhenTheServoAnswers) {
    StartMotion();
    // The first pass read servo 2 and switched it off; the next one read it.
    const auto packetsTo2 = [&] {
        const auto packets = sim.Packets();
        return std::count_if(packets.begin(), packets.end(),
                             [](const auto& packet) { return !packet.empty() && (packet[0] & 0x1F) == 2; });
    };
    ASSERT_TRUE(WaitUntil([&] { return packetsTo2() >= 5; }));
    sim.SetFaults(2, {.noReply = true});
    ASSERT_TRUE(WaitUntil([&] { return block::LoadAlarm(Client(), 2) == KRS_STATUS_TIMEOUT; }));
    block::Store(Client(), TDoubleArea::wangle, 2, -5.0);
    block::StoreTorqueOn(Client(), 2, 1);
    // Both tries of the torque-on found no answer; the alarm word says so.
    ASSERT_TRUE(
        WaitUntil([&] { return block::LoadAlarm(Client(), 2) == (KRS_STATUS_TIMEOUT | KRS_STATUS_BAD_VALUE); }));

    sim.SetFaults(2, {});
    const int target = kCenter + static_cast<int>(std::round(-5.0 * kGain));
    EXPECT_TRUE(WaitUntil([&] { return sim.State(2).torque && sim.State(2).goal == target; }))
        << sim.State(2).torque << " " << sim.State(2).goal;
    EXPECT_TRUE(WaitUntil([&] { return block::LoadAlarm(Client(), 2) == 0; }));
}

// Six servos in the device table; servo 0 answers nothing: either it was
// never on the line, or it fell silent after it had been switched on. The
// line runs at the wire's own pace.
class ExchangeKrsSilentServo : public ExchangeKrs, public testing::WithParamInterface<bool> {
protected:
    static bool NeverOnTheLine() { return GetParam(); }
    ExchangeKrsSilentServo()
        : ExchangeKrs(
              {.ids = NeverOnTheLine() ? std::vector<uint8_t>{1, 2, 3, 4, 5} : std::vector<uint8_t>{0, 1, 2, 3, 4, 5},
               .echo = true,
               .baudrate = 115200,
               .wireTime = true},
              6) {}
};

TEST_P(ExchangeKrsSilentServo, KeepsNoOtherServoFromItsGoal) {
    real_write_sync = DriverApi.WriteSyncData;
    DriverApi.WriteSyncData = CountedWriteSync;
    for (int i = 0; i < 6; ++i) block::StoreTorqueOn(Client(), i, 1);
    StartMotion();
    for (uint8_t id = NeverOnTheLine() ? 1 : 0; id <= 5; ++id)
        ASSERT_TRUE(WaitUntil([&] { return sim.State(id).torque; })) << "servo " << int{id};
    sim.SetFaults(0, {.noReply = true});
    // A servo never on the line also shows the torque-on it never took.
    const TDrvStatus silentAlarm = NeverOnTheLine() ? KRS_STATUS_TIMEOUT | KRS_STATUS_BAD_VALUE : KRS_STATUS_TIMEOUT;
    ASSERT_TRUE(WaitUntil([&] { return block::LoadAlarm(Client(), 0) == silentAlarm; }));

    constexpr double kGoal = -20.0;
    const int target = kCenter + static_cast<int>(std::round(kGoal * kGain));
    for (int i = 0; i < 6; ++i) {
        block::Store(Client(), TDoubleArea::angaccel, i, 40.0);
        block::Store(Client(), TDoubleArea::wangle, i, kGoal);
    }
    const auto goals = [&] {
        std::string text;
        for (uint8_t id = 1; id <= 5; ++id) text += " " + std::to_string(sim.State(id).goal);
        return text;
    };
    const auto allThere = [&] {
        for (uint8_t id = 1; id <= 5; ++id)
            if (sim.State(id).goal != target) return false;
        return true;
    };
    // Half a second of ramp, slowed by every time-out the silent servo costs.
    ASSERT_TRUE(WaitUntil(allThere, 30s)) << "goals" << goals() << ", wanted " << target;
    // The silent servo's alarm word tells why; the others have none.
    EXPECT_EQ(block::LoadAlarm(Client(), 0), silentAlarm);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(block::LoadAlarm(Client(), i), 0) << "slot " << i;

    // The goals stand still: after the one repeat of the last failed write,
    // nothing more is sent, so the silent servo's time-outs do not take
    // the line from the poll of the others.
    std::this_thread::sleep_for(200ms);
    const int writes = sync_writes.load();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(sync_writes.load(), writes);
    if (NeverOnTheLine()) return;

    // The servo that answers again gets the goal it missed. (A servo that
    // does not reply may still have taken a goal, so what counts is what
    // is sent.)
    const auto sentTarget = [&] {
        const std::vector<int> commands = PositionCommands(sim, 0);
        return std::find(commands.begin(), commands.end(), target) != commands.end();
    };
    ASSERT_TRUE(sentTarget());
    sim.ClearRecord();
    sim.SetFaults(0, {});
    EXPECT_TRUE(WaitUntil(sentTarget));
    EXPECT_TRUE(WaitUntil([&] { return sim.State(0).goal == target; }));
    EXPECT_TRUE(WaitUntil([&] { return block::LoadAlarm(Client(), 0) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeKrsSilentServo, testing::Bool(),
                         [](const auto& info) { return info.param ? "NeverOnTheLine" : "FellSilentWhileSwitchedOn"; });

// Random faults, as krs-sim --random-faults gives them (its seeds here):
// every interval one servo gets a new fault or none. The clients switch
// every servo on and give it a goal while the faults run; once they stop,
// every servo gets there.
struct TRandomFaultCase {
    int intervalMs;
    unsigned seed;
};

class ExchangeKrsRandomFaults : public ExchangeKrs, public testing::WithParamInterface<TRandomFaultCase> {
protected:
    ExchangeKrsRandomFaults()
        : ExchangeKrs({.ids = {0, 1, 2, 3, 4, 5}, .echo = true, .baudrate = 115200, .wireTime = true}, 6) {}
};

TEST_P(ExchangeKrsRandomFaults, EveryServoGetsToItsGoalOnceTheFaultsStop) {
    const std::vector<uint8_t> ids = {0, 1, 2, 3, 4, 5};
    std::mt19937 random(GetParam().seed);
    const auto interval = std::chrono::milliseconds(GetParam().intervalMs);
    const auto faultsFor = [&](std::chrono::milliseconds span) {
        for (const auto until = TClock::now() + span; TClock::now() < until;) {
            std::this_thread::sleep_for(interval);
            krs_sim::InjectRandomFault(sim, ids, random);
        }
    };
    StartMotion();
    constexpr double kGoal = 25.0;
    faultsFor(std::max(1000ms, 2 * interval));
    for (int i = 0; i < 6; ++i) {
        block::Store(Client(), TDoubleArea::wangle, i, kGoal);
        block::StoreTorqueOn(Client(), i, 1);
    }
    faultsFor(std::max(1500ms, 3 * interval));
    for (const uint8_t id : ids) sim.SetFaults(id, {});

    const auto report = [&] {
        std::string text;
        for (int i = 0; i < 6; ++i)
            text += " [" + std::to_string(block::Load(Client(), TDoubleArea::rangle, i)) + " alarm " +
                    std::to_string(block::LoadAlarm(Client(), i)) + "]";
        return text;
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (int i = 0; i < 6; ++i)
                if (std::fabs(block::Load(Client(), TDoubleArea::rangle, i) - kGoal) > 0.1 ||
                    block::LoadAlarm(Client(), i) != 0)
                    return false;
            return true;
        },
        20s))
        << report();
}

INSTANTIATE_TEST_SUITE_P(Seeds, ExchangeKrsRandomFaults,
                         testing::Values(TRandomFaultCase{50, 7}, TRandomFaultCase{500, 3}), [](const auto& info) {
                             return "every_" + std::to_string(info.param.intervalMs) + "_ms_seed_" +
                                    std::to_string(info.param.seed);
                         });

// Every local user may resize the block (its mode lets them); the threads
// and the clients of this process must neither die of it nor stop.
TEST_F(ExchangeKrs, ThreadsRunOnWhenAnotherUserShrinksOrGrowsTheBlock) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
    const auto presentComesBack = [&](int raw) {
        sim.SetPresent(0, raw);
        // Rounded to a double as the thread stores it.
        const double angle = (raw - kCenter) / kGain;
        return WaitUntil([&] { return block::Load(Client(), TDoubleArea::rangle, 0) == angle; });
    };
    StartMotion();
    ASSERT_TRUE(presentComesBack(8000));

    ASSERT_EQ(ResizeAsOtherUser(guard.name, 0), 0);
    // No status tick yet: the threads' next access restores it.
    ASSERT_TRUE(WaitUntil([&] { return BlockSize(guard.name) == DBS_MEMMAP_SIZE; }));
    EXPECT_TRUE(presentComesBack(8100));
    shared.KeepWhole();
    shared.KeepWhole();

    ASSERT_EQ(ResizeAsOtherUser(guard.name, 4 * DBS_MEMMAP_SIZE), 0);
    shared.KeepWhole();
    EXPECT_EQ(BlockSize(guard.name), DBS_MEMMAP_SIZE);
    EXPECT_TRUE(presentComesBack(8200));
    EXPECT_FALSE(cyclic->Finished());
    EXPECT_FALSE(poll->Finished());

    const std::string restored =
        "Timer2> shared memory " + guard.name + " was resized by another process; its size is restored\r";
    EXPECT_EQ(std::count(logBox.lines.begin(), logBox.lines.end(), restored), 2)
        << testing::PrintToString(logBox.lines);
}

}  // namespace
