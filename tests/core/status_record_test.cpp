// The server's status record as a client reads it: written through the
// real shared memory, read by name.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common/block_names.h"
#include "common/memory_log_box.h"
#include "device_table.h"
#include "process_alive.h"
#include "status_reader.h"
#include "status_record.h"
#include "sys_log_core.h"

namespace {

class StatusRecord : public testing::Test {
protected:
    void SetUp() override {
        DeviceTable = TDeviceTable();
        DeviceTable.ids[0] = 1;
        DeviceTable.ids[2] = 7;
        status.CreateAndMap();
        ASSERT_TRUE(status.IsAvailable()) << (box.lines.empty() ? std::string() : box.lines.back());
    }
    void TearDown() override { DeviceTable = TDeviceTable(); }

    TMemoryLogBox box;
    TSysLogCore log{{"", "LOG", 1000, false}, &box, nullptr, "."};
    TBlockNameGuard guard;
    TServerStatus status{log, guard.name};
};

TEST_F(StatusRecord, AClientReadsWhatTheServerWroteUntilItEnds) {
    status.SetIdentity("KONDO KRS Series", "osprey", "/dev/ttyUSB0", 115200);
    status.Tick(true, true, 100000);
    status.ServoExchanged(0, true, 0);
    status.ServoExchanged(2, false, 0x0100);

    TServerState state = ReadServerState(guard.name);
    ASSERT_TRUE(state.alive) << state.problem;
    const TStatusRecord& record = state.record;
    EXPECT_EQ(record.pid, platform::CurrentProcessId());
    EXPECT_EQ(RecordText(record.series), "KONDO KRS Series");
    EXPECT_EQ(RecordText(record.driver), "osprey");
    EXPECT_EQ(RecordText(record.port), "/dev/ttyUSB0");
    EXPECT_EQ(record.baud, 115200);
    EXPECT_EQ(record.portOpen, 1);
    EXPECT_EQ(record.motion, 1);
    EXPECT_EQ(record.tickInterval, 100000u);
    EXPECT_EQ(record.servos[0].id, 1);
    EXPECT_EQ(record.servos[1].id, -1);
    EXPECT_EQ(record.servos[2].id, 7);
    EXPECT_EQ(record.servos[0].answering, 1);
    EXPECT_EQ(record.servos[2].answering, 0);
    EXPECT_EQ(record.servos[2].status, 0x0100);
    EXPECT_NE(record.servos[2].lastExchange, 0u);
    EXPECT_EQ(record.servos[1].lastExchange, 0u);

    // A new port: nothing is known of its servos yet.
    status.ForgetExchanges();
    status.SetIdentity("KONDO KRS Series", "osprey", "/dev/ttyUSB1", 1250000);
    state = ReadServerState(guard.name);
    EXPECT_EQ(RecordText(state.record.port), "/dev/ttyUSB1");
    EXPECT_EQ(state.record.servos[0].lastExchange, 0u);

    status.Release();
    state = ReadServerState(guard.name);
    EXPECT_FALSE(state.alive);
    // Where the record stays after the server (POSIX) it says so; where the
    // system removes it with the server's last handle (Windows) it is gone.
    if (state.read) {
        EXPECT_EQ(state.problem, "dbserver (pid " + std::to_string(platform::CurrentProcessId()) + ") has ended");
        EXPECT_EQ(state.record.heartbeat, 0u);
        EXPECT_EQ(state.record.portOpen, 0);
        EXPECT_EQ(state.record.servos[0].id, -1);
    } else {
        EXPECT_EQ(state.problem.rfind("there is no status record ", 0), 0u) << state.problem;
    }
}

TEST_F(StatusRecord, ALongTextIsCutAndEndsInANul) {
    const std::string longPath = "/dev/" + std::string(400, 'x');
    status.SetIdentity("KONDO KRS Series", "osprey", longPath, 115200);
    status.Tick(true, false, 100000);
    const TServerState state = ReadServerState(guard.name);
    EXPECT_EQ(RecordText(state.record.port), longPath.substr(0, sizeof state.record.port - 1));
}

TEST_F(StatusRecord, TheMeasuredPeriodsGoWhenMotionStops) {
    status.MotionStarting();
    for (int k = 0; k < 2; ++k) {
        status.CycleDone();
        status.PassDone();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    status.CycleDone();
    status.PassDone();
    status.Tick(true, true, 100000);
    TServerState state = ReadServerState(guard.name);
    // At least the pause between the calls; what more is the machine's.
    EXPECT_GE(state.record.cyclePeriod, 1000u);
    EXPECT_GE(state.record.pollPeriod, 1000u);
    status.Tick(true, false, 100000);
    state = ReadServerState(guard.name);
    EXPECT_EQ(state.record.cyclePeriod, 0u);
    EXPECT_EQ(state.record.pollPeriod, 0u);
    EXPECT_EQ(state.record.motion, 0);
}

TEST(StatusRecordMissing, NoRecordIsNoLiveServer) {
    const TBlockNameGuard guard;
    const TServerState state = ReadServerState(guard.name);
    EXPECT_FALSE(state.alive);
    EXPECT_FALSE(state.read);
    EXPECT_EQ(state.problem, "there is no status record " + guard.name + "_STATUS: no dbserver runs on it");
}

TEST(StatusRecordJudge, ALiveServerIsOneThatBeatsLatelyAndExists) {
    TStatusRecord record{};
    record.magic = DBS_STATUS_MAGIC;
    record.version = DBS_STATUS_VERSION;
    record.size = DBS_STATUS_SIZE;
    record.pid = 4242;
    constexpr std::uint64_t kNow = 50'000'000;
    struct Case {
        const char* what;
        std::uint32_t magic, version;
        std::uint64_t heartbeat;
        bool exists;
        bool alive;
        const char* problem;
    } cases[] = {
        {"beating", DBS_STATUS_MAGIC, DBS_STATUS_VERSION, kNow - 100'000, true, true, ""},
        {"just within", DBS_STATUS_MAGIC, DBS_STATUS_VERSION, kNow - DBS_STATUS_STALE_US, true, true, ""},
        {"a heartbeat after now", DBS_STATUS_MAGIC, DBS_STATUS_VERSION, kNow + 5, true, true, ""},
        {"stale", DBS_STATUS_MAGIC, DBS_STATUS_VERSION, kNow - DBS_STATUS_STALE_US - 1, true, false,
         "dbserver (pid 4242) has not been heard of for 800 ms"},
        {"gone", DBS_STATUS_MAGIC, DBS_STATUS_VERSION, kNow - 1000, false, false, "dbserver (pid 4242) is gone"},
        {"ended", DBS_STATUS_MAGIC, DBS_STATUS_VERSION, 0, true, false, "dbserver (pid 4242) has ended"},
        {"no record", 0, 0, 0, true, false, "its status record holds no dbserver status"},
        {"another version", DBS_STATUS_MAGIC, 2, kNow, true, false,
         "its status record is of version 2, this client reads 1"},
    };
    for (const Case& c : cases) {
        record.magic = c.magic;
        record.version = c.version;
        record.heartbeat = c.heartbeat;
        const TServerState state = JudgeServerState(record, kNow, c.exists);
        EXPECT_EQ(state.alive, c.alive) << c.what;
        EXPECT_EQ(state.problem, c.problem) << c.what;
    }
}

TEST(StatusRecordName, IsTheBlocksWithTheSuffix) {
    EXPECT_EQ(StatusRecordName("/SH_MEMORY_MAP"), "/SH_MEMORY_MAP_STATUS");
    EXPECT_EQ(StatusRecordName("Global\\SH_MEMORY_MAP"), "Global\\SH_MEMORY_MAP_STATUS");
}

}  // namespace
