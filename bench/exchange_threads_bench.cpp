// The exchange threads against seven simulated KRS servos at 115200 baud
// with wire-time emulation, through osprey loaded the way the server loads
// it. Figures:
//  - Cycle: the cyclic thread's period (start of one cycle to the start of
//    the next) over 2000 cycles of sustained motion, median and 99th
//    percentile, and the thread's CPU time per cycle; beside it the poll
//    pass (start of one pass to the start of the next, seven servos).
//  - GoalToWire: from a client's new wangle to the first position command
//    on the line that carries it.
// Cycle runs without and with the driver trace (dbserver --trace), and says
// the whole process's CPU time per second of the run (the simulator's
// included, the same in both): the difference is what tracing costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "krs_rig.h"

namespace {

using block::TDoubleArea;
using TSteady = std::chrono::steady_clock;

constexpr int kServos = 7;
using krs_rig::kCenter;
using krs_rig::kGain;
using krs_rig::TRig;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(k, values.size() - 1)];
}

// Sustained motion: every servo sweeps between -40 and +40 degrees at
// 90 degrees per second, so every cycle carries all seven goals.
double ProcessCpuSeconds() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9;
}

void Cycle(benchmark::State& state) {
    constexpr std::size_t kCycles = 2000;
    const bool traced = state.range(0) != 0;
    const std::filesystem::path trace =
        traced ? std::filesystem::temp_directory_path() / ("dbserver-bench-trace-" + std::to_string(getpid()))
               : std::filesystem::path();
    for (auto _ : state) {
        TRig rig(kServos, trace);
        for (int i = 0; i < kServos; ++i) {
            block::Store(rig.Map(), TDoubleArea::angaccel, i, 90.0);
            block::Store(rig.Map(), TDoubleArea::wangle, i, 40.0);
        }
        const double cpuStart = ProcessCpuSeconds();
        const auto wallStart = TSteady::now();
        rig.Start();
        // The first sample is the start wait, then one per cycle.
        double goal = 40.0;
        while (rig.cyclicClock.Count() < kCycles + 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const double present = block::Load(rig.Map(), TDoubleArea::rangle, 0);
            if (std::fabs(present - goal) < 1.0) {
                goal = -goal;
                for (int i = 0; i < kServos; ++i) block::Store(rig.Map(), TDoubleArea::wangle, i, goal);
            }
        }
        rig.Stop();
        const double wall = std::chrono::duration<double>(TSteady::now() - wallStart).count();
        state.counters["process_cpu_percent"] = (ProcessCpuSeconds() - cpuStart) / wall * 100;

        std::vector<double> periods;
        std::vector<double> cpu;
        for (std::size_t k = 2; k < kCycles + 2; ++k) {
            periods.push_back((rig.cyclicClock.At(k).seconds - rig.cyclicClock.At(k - 1).seconds) * 1e3);
            cpu.push_back((rig.cyclicClock.At(k).cpuSeconds - rig.cyclicClock.At(k - 1).cpuSeconds) * 1e6);
        }
        // Each pass: its pause, then one pause after each of the 7 servos.
        std::vector<double> passes;
        const std::size_t perPass = kServos + 1;
        for (std::size_t k = perPass; k < rig.pollClock.Count(); k += perPass)
            passes.push_back((rig.pollClock.At(k).seconds - rig.pollClock.At(k - perPass).seconds) * 1e3);

        state.counters["period_median_ms"] = Percentile(periods, 0.5);
        state.counters["period_p99_ms"] = Percentile(periods, 0.99);
        state.counters["period_max_ms"] = Percentile(periods, 1.0);
        state.counters["cpu_per_cycle_us"] = Percentile(cpu, 0.5);
        state.counters["cpu_per_cycle_p99_us"] = Percentile(cpu, 0.99);
        state.counters["poll_pass_median_ms"] = Percentile(passes, 0.5);
        state.counters["poll_pass_p99_ms"] = Percentile(passes, 0.99);
        state.counters["poll_passes"] = static_cast<double>(passes.size());
    }
    if (traced) {
        std::ifstream file(trace);
        std::size_t lines = 0;
        for (std::string line; std::getline(file, line);) ++lines;
        state.counters["trace_lines"] = static_cast<double>(lines);
        std::filesystem::remove(trace);
    }
}

// Servos at rest under torque; a client moves servo 0's goal at a random
// moment and waits for the position command that carries it.
void GoalToWire(benchmark::State& state) {
    constexpr int kTrials = 300;
    for (auto _ : state) {
        TRig rig(kServos);
        for (int i = 0; i < kServos; ++i) block::Store(rig.Map(), TDoubleArea::angaccel, i, 0.0);
        rig.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // start wait and torque on

        std::mt19937 random(7);
        std::uniform_int_distribution<int> pauseUs(0, 20000);
        std::vector<double> latencies;
        for (int trial = 0; trial < kTrials; ++trial) {
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
            const double angle = trial % 2 == 0 ? 10.0 : -10.0;
            const int raw = kCenter + static_cast<int>(std::lround(angle * kGain));
            auto& sim = rig.Sim();
            sim.ClearRecord();
            const auto start = TSteady::now();
            block::Store(rig.Map(), TDoubleArea::wangle, 0, angle);
            bool seen = false;
            for (std::size_t count = 1; !seen; ++count) {
                if (!sim.WaitForPackets(count, std::chrono::milliseconds(1000))) break;
                const auto packets = sim.Packets();
                const auto& packet = packets[count - 1];
                seen = packet.size() == 3 && packet[0] == 0x80 && (packet[1] << 7 | packet[2]) == raw;
            }
            if (!seen) {
                state.SkipWithError("goal never reached the line");
                break;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - start).count());
        }
        rig.Stop();
        state.counters["latency_median_ms"] = Percentile(latencies, 0.5);
        state.counters["latency_p99_ms"] = Percentile(latencies, 0.99);
        state.counters["latency_max_ms"] = Percentile(latencies, 1.0);
    }
}

BENCHMARK(Cycle)->ArgName("traced")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(GoalToWire)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
