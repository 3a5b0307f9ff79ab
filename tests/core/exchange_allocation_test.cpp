// The exchange threads allocate nothing while they run: every operator new
// made on a thread other than the test's own is counted. A program of its
// own, since it replaces the global allocation functions. The driver here
// is a handful of functions put straight into DriverApi, so that only the
// threads' own code runs on them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>
#include <thread>

#include "block_fields.h"
#include "cyclic_thread.h"
#include "device_table.h"
#include "driver_api.h"
#include "poll_thread.h"

namespace {

std::atomic<std::thread::id> test_thread;
std::atomic<long> foreign_allocations{0};

void Count() {
    if (std::this_thread::get_id() != test_thread.load(std::memory_order_relaxed))
        foreign_allocations.fetch_add(1, std::memory_order_relaxed);
}

// Out of line, so the compiler does not take free() after our new for a
// mismatch.
__attribute__((noinline)) void Release(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t size) {
    Count();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

using block::TDoubleArea;

// Virtual time: each pause moves the counter on, nothing more.
class TTickingClock : public TExchangeClock {
public:
    std::int64_t Frequency() const override { return 1000; }
    std::int64_t Counter() const override { return ms_.load(); }
    void Sleep(int ms) override { ms_.fetch_add(ms); }

private:
    std::atomic<std::int64_t> ms_{1'000'000};
};

std::atomic<int> active_left{0};
std::atomic<int> writes{0};
std::atomic<int> torque_writes{0};

int32_t DBS_DRIVER_CALL Active(TDrvHandle) { return active_left.fetch_sub(1) > 0 ? 1 : 0; }
int32_t DBS_DRIVER_CALL WriteSyncData(TDrvHandle, const uint8_t*, int32_t, TDrvStatus* status) {
    ++writes;
    *status = 0;
    return 1;
}
int32_t DBS_DRIVER_CALL ReadBlockData(TDrvHandle, uint8_t id, uint8_t, uint8_t* buffer, int32_t length,
                                      TDrvStatus* status) {
    for (int32_t k = 0; k < length; ++k) buffer[k] = static_cast<uint8_t>(id + k);
    *status = id % 3 == 0 ? 0x0100 : 0;
    return id % 3 == 0 ? 0 : 1;
}
int32_t DBS_DRIVER_CALL WriteByteData(TDrvHandle, uint8_t id, uint8_t, uint8_t, TDrvStatus* status) {
    ++torque_writes;
    // Every other servo never takes it: retried each pass, and logged.
    *status = id % 2 != 0 ? 0 : 0x0008;
    return id % 2;
}

// The lines the threads logged, counted by kind.
class TCountingLog : public TLog {
public:
    void DoAddLine(std::string_view line) override {
        if (line.find("......") != std::string_view::npos)
            ++threadLines;
        else if (line.find("!!EXCEPTION!!") != std::string_view::npos)
            ++exceptions;
    }
    int threadLines = 0;
    int exceptions = 0;
};

class ExchangeAllocation : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        test_thread = std::this_thread::get_id();
        DriverApi.DriverBaseName = GetParam();
        DriverApi.Active = Active;
        DriverApi.WriteSyncData = WriteSyncData;
        DriverApi.ReadBlockData = ReadBlockData;
        DriverApi.WriteByteData = WriteByteData;
        // Ten servos: more than a cycle or pass carries, all moving, some
        // reads failing, torque switching back and forth.
        for (int i = 0; i < 10; ++i) {
            const auto slot = static_cast<std::size_t>(i);
            DeviceTable.ids[slot] = i + 1;
            DeviceTable.minpos[slot] = 3500;
            DeviceTable.centerpos[slot] = 7500;
            DeviceTable.maxpos[slot] = 11500;
            DeviceTable.ConversionGainOfAngle[slot] = 29.6;
            block::Store(map, TDoubleArea::wangle, i, 100.0);
            block::Store(map, TDoubleArea::angaccel, i, 90.0);
            block::StoreTorqueOn(map, i, 1);
        }
        block::StoreGain(map, 0.01);
    }
    void TearDown() override {
        DriverApi = {};
        DeviceTable = TDeviceTable{};
    }

    alignas(4096) static inline TMemMap block_{};
    PMemMap map = &block_;
    TTickingClock clock;
    TLogQueue queue;
};

TEST_P(ExchangeAllocation, NeitherThreadAllocatesWhileItRuns) {
    writes = 0;
    torque_writes = 0;
    foreign_allocations = 0;
    active_left = 2000;
    {
        TMyThreadCyclic cyclic(1, 1, map, queue, clock);
        cyclic.WaitFor();
    }
    EXPECT_GT(writes.load(), 500);

    active_left = 2000;
    {
        TMyThreadPoll poll(1, 1, map, queue, clock);
        // The torque flags change under it.
        for (int k = 0; k < 200 && !poll.Finished(); ++k) {
            block::StoreTorqueOn(map, k % 10, static_cast<std::uint8_t>(k & 1));
            std::this_thread::yield();
        }
        poll.WaitFor();
    }
    EXPECT_GT(torque_writes.load(), 10);
    EXPECT_EQ(foreign_allocations.load(), 0);
    TCountingLog log;
    queue.Drain(log);
    EXPECT_EQ(log.threadLines, 4);
    EXPECT_EQ(log.exceptions, 0);
}

INSTANTIATE_TEST_SUITE_P(Series, ExchangeAllocation, testing::Values("heron", "osprey"));

}  // namespace
