// Time per register exchange of the KRS driver against the simulator,
// beside the time the same bytes take on the wire. The simulator emulates
// the line's timing, so what lies above the wire time is the cost of the
// driver, the pseudo-terminal and the simulator together.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "krs_sim.h"
#include "osprey.h"

namespace {

constexpr int kBitsPerByte = 11;

struct TBench {
    TBench(int32_t baudrate, bool wireTime)
        : sim({.ids = {0, 1, 2, 3, 4, 5, 6}, .echo = true, .baudrate = baudrate, .wireTime = wireTime}),
          handle(KRS_OpenPort(sim.DevicePath().c_str(), baudrate)) {
        KRS_SetEchoCancel(1);
    }
    ~TBench() { KRS_ClosePort(handle); }
    TBench(const TBench&) = delete;
    TBench& operator=(const TBench&) = delete;

    krs_sim::TKrsSim sim;
    TDrvHandle handle;
};

// Runs `exchange` per iteration and reports the wire time of `wireBytes`
// and what each of the `exchanges` adds to it.
template <typename Exchange>
void Measure(benchmark::State& state, int wireBytes, int exchanges, Exchange&& exchange) {
    const auto baudrate = static_cast<int32_t>(state.range(0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!exchange()) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    const double totalUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const double perIterationUs = totalUs / static_cast<double>(state.iterations());
    const double wireUs = wireBytes * kBitsPerByte * 1e6 / baudrate;
    state.counters["wire_us"] = wireUs;
    state.counters["added_us_per_exchange"] = (perIterationUs - (state.range(1) != 0 ? wireUs : 0)) / exchanges;
}

// The poll thread's read: a position exchange (3 bytes out, 3 back) and a
// current read (2 out, 3 back).
void ReadBlock(benchmark::State& state) {
    TBench bench(static_cast<int32_t>(state.range(0)), state.range(1) != 0);
    uint8_t buffer[3];
    TDrvStatus status = 0;
    Measure(state, 11, 2, [&] { return KRS_ReadBlockData(bench.handle, 1, 6, buffer, 3, &status) == 1; });
}

// The cyclic thread's write: the goals of 7 held servos, one position
// exchange (3 out, 3 back) each.
void WriteSync(benchmark::State& state) {
    TBench bench(static_cast<int32_t>(state.range(0)), state.range(1) != 0);
    TDrvStatus status = 0;
    std::vector<uint8_t> block = {2, 2};
    for (uint8_t id = 0; id <= 6; ++id) {
        if (KRS_WriteByteData(bench.handle, id, 1, 1, &status) != 1) state.SkipWithError("torque on failed");
        block.insert(block.end(), {id, 0, 0});
    }
    uint16_t goal = 7000;
    Measure(state, 7 * 6, 7, [&] {
        goal = goal == 7000 ? 8000 : 7000;
        for (std::size_t entry = 2; entry < block.size(); entry += 3) {
            block[entry + 1] = static_cast<uint8_t>(goal & 0xFF);
            block[entry + 2] = static_cast<uint8_t>(goal >> 8);
        }
        return KRS_WriteSyncData(bench.handle, block.data(), static_cast<int32_t>(block.size()), &status) == 1 &&
               status == 0;
    });
}

// Arguments: line rate, wire-time emulation on (1) or off (0: the floor
// that the pseudo-terminal and the simulator leave).
BENCHMARK(ReadBlock)
    ->ArgNames({"baud", "wire"})
    ->Args({115200, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteSync)
    ->ArgNames({"baud", "wire"})
    ->Args({115200, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
