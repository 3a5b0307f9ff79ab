// What the driver trace costs per call, beside the exchange benchmark's
// whole run (exchange_threads_bench Cycle/traced:1): a driver call through
// the recording entry against the driver's own entry (what DriverApi holds
// without --trace), and the writer's cost of one line.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "driver_api.h"
#include "driver_trace.h"

namespace {

// A driver read that takes no time, so that only the trace's part shows.
std::int32_t DBS_DRIVER_CALL InstantRead(TDrvHandle, std::uint8_t, std::uint8_t, std::uint8_t* buffer,
                                         std::int32_t length, TDrvStatus* status) {
    for (std::int32_t k = 0; k < length; ++k) buffer[k] = static_cast<std::uint8_t>(k);
    *status = 0;
    return 1;
}

std::filesystem::path TracePath() {
    return std::filesystem::temp_directory_path() / ("dbserver-trace-bench-" + std::to_string(getpid()));
}

void Call(benchmark::State& state, const TDriverApi& api) {
    std::uint8_t buffer[3];
    TDrvStatus status = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(api.ReadBlockData(1, 3, 6, buffer, 3, &status));
        benchmark::ClobberMemory();
    }
}

// Without --trace: the driver's own entry.
void UntracedCall(benchmark::State& state) {
    TDriverApi api;
    api.ReadBlockData = &InstantRead;
    Call(state, api);
}

// With --trace: the recording entry, two clock reads and a push into the
// ring. The writer keeps up with the 50000 calls a second a ring of 8192
// takes in 20 ms; more than that are dropped and counted, which costs less.
void TracedCall(benchmark::State& state) {
    TDriverApi api;
    api.ReadBlockData = &InstantRead;
    TDriverTrace trace(TracePath());
    trace.Wrap(api);
    Call(state, api);
    std::filesystem::remove(TracePath());
}

// The writer's part of one call: its line made and written to the file.
void WrittenLine(benchmark::State& state) {
    TTraceEntry entry;
    entry.time = 12443222291;
    entry.duration = 235;
    entry.thread = "TMyThreadPoll";
    entry.call = TTraceCall::ReadBlockData;
    entry.argCount = 4;
    entry.args = {256, 1, 6, 3, 0};
    entry.hasStatus = true;
    entry.result = 1;
    entry.data = TTraceEntry::TData::Received;
    entry.dataLength = 3;
    std::FILE* file = std::fopen(TracePath().string().c_str(), "w");
    for (auto _ : state) {
        const std::string line = FormatTraceLine(entry);
        std::fputs(line.c_str(), file);
        std::fputc('\n', file);
    }
    std::fclose(file);
    std::filesystem::remove(TracePath());
}

BENCHMARK(UntracedCall);
BENCHMARK(TracedCall);
BENCHMARK(WrittenLine);

}  // namespace

BENCHMARK_MAIN();
