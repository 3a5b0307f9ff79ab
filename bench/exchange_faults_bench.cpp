// The exchange threads when a servo fails, against simulated KRS servos at
// 115200 baud with wire-time emulation, through osprey. Each figure is
// counted over the 2 s after every goal changed once (and then stayed):
//  - SilentServo/0: six servos, none failing; SilentServo/1: servo 0 does
//    not answer. Counted: synchronous writes and the entries they carried,
//    and the poll passes of a healthy servo (its reads).
//  - RefusedGoal: three servos, servo 0's range reaching below the goals
//    osprey accepts and its goal there, the other two still; counted: the
//    synchronous writes.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "krs_rig.h"

namespace {

using block::TDoubleArea;
using krs_rig::TRig;
using namespace std::chrono_literals;

// Counts the driver calls of the exchange threads while `counting` is set.
struct TCounts {
    std::atomic<bool> counting{false};
    std::atomic<int> writes{0};
    std::atomic<int> entries{0};
    std::atomic<int> healthyReads{0};
};
TCounts counts;
TDrvWriteSyncData realWriteSync = nullptr;
TDrvReadBlockData realReadBlock = nullptr;
constexpr std::uint8_t kHealthyId = 1;

// Every write, counted or not.
std::atomic<int> realWrites{0};

int32_t CountedWriteSync(TDrvHandle handle, const uint8_t* data, int32_t length, TDrvStatus* status) {
    ++realWrites;
    if (counts.counting.load()) {
        ++counts.writes;
        counts.entries += (length - 2) / 3;
    }
    return realWriteSync(handle, data, length, status);
}

int32_t CountedReadBlock(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t* buffer, int32_t length,
                         TDrvStatus* status) {
    if (counts.counting.load() && id == kHealthyId) ++counts.healthyReads;
    return realReadBlock(handle, id, address, buffer, length, status);
}

void CountCalls() {
    realWriteSync = DriverApi.WriteSyncData;
    realReadBlock = DriverApi.ReadBlockData;
    DriverApi.WriteSyncData = CountedWriteSync;
    DriverApi.ReadBlockData = CountedReadBlock;
    realWrites = 0;
    counts.writes = 0;
    counts.entries = 0;
    counts.healthyReads = 0;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Starts the threads with the driver's calls counted; true once the first
// goals went out, so the cyclic thread is past its start wait.
bool StartCounting(TRig& rig) {
    CountCalls();
    rig.Start();
    if (!WaitUntil([&] { return realWrites.load() > 0; })) return false;
    std::this_thread::sleep_for(100ms);
    return true;
}

// Every servo's goal changes once at once; then 2 s are counted.
void CountAfterGoalChange(TRig& rig, double angle) {
    counts.counting = true;
    for (int i = 0; i < rig.Servos(); ++i) block::Store(rig.Map(), TDoubleArea::wangle, i, angle);
    std::this_thread::sleep_for(2s);
    counts.counting = false;
}

void SilentServo(benchmark::State& state) {
    const bool silent = state.range(0) != 0;
    for (auto _ : state) {
        TRig rig(6);
        if (!StartCounting(rig)) {
            state.SkipWithError("no goal was sent");
            break;
        }
        if (silent) {
            rig.Sim().SetFaults(0, {.noReply = true});
            if (!WaitUntil([&] { return block::LoadAlarm(rig.Map(), 0) != 0; })) {
                state.SkipWithError("servo 0 did not fall silent");
                break;
            }
        }
        CountAfterGoalChange(rig, 20.0);
        rig.Stop();
        state.counters["sync_writes"] = counts.writes.load();
        state.counters["entries"] = counts.entries.load();
        state.counters["healthy_poll_passes"] = counts.healthyReads.load();
    }
}

void RefusedGoal(benchmark::State& state) {
    for (auto _ : state) {
        TRig rig(3);
        // As a hand-edited target file may have it: below osprey's 3000.
        DeviceTable.minpos[0] = 2000;
        if (!StartCounting(rig)) {
            state.SkipWithError("no goal was sent");
            break;
        }
        counts.counting = true;
        // About raw 2300: in servo 0's range, refused by the driver.
        block::Store(rig.Map(), TDoubleArea::wangle, 0, (2300.0 - krs_rig::kCenter) / krs_rig::kGain);
        std::this_thread::sleep_for(2s);
        counts.counting = false;
        rig.Stop();
        state.counters["sync_writes"] = counts.writes.load();
        state.counters["entries"] = counts.entries.load();
    }
}

BENCHMARK(SilentServo)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(RefusedGoal)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
