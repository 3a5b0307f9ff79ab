// osprey beside the KRS exchange written by hand on termios (hand_loop.h),
// each on its own simulated bus with wire-time emulation, at 115200 and
// 1,000,000 baud: time per call, the wire time of its bytes, the thread's
// CPU time and its system calls per exchange, and the floor that a
// pseudo-terminal with nothing behind it leaves (echo_floor.h). The
// variants take turns within each repetition, so they share the machine's
// noise; the table gives the median and the least of the repetitions.
//
//   krs_side_by_side [--repetitions N] [--quick]

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "echo_floor.h"
#include "hand_loop.h"
#include "krs_sim.h"
#include "osprey.h"
#include "syscall_count.h"

namespace {

constexpr int kBitsPerByte = 11;
constexpr int32_t kRates[] = {115200, 1000000};
constexpr uint8_t kServos = 7;
constexpr uint8_t kReadId = 1;

struct TCall {
    const char* name;
    int exchanges;  // per call
    int wireBytes;  // sent and received, per call
};

// A position exchange (3 out, 3 back); the cyclic thread's sync write of 7
// goals (7 position exchanges); the poll thread's block read (a position
// exchange and a current read, 2 out and 3 back).
constexpr TCall kCalls[] = {{"position", 1, 6}, {"sync write 7", 7, 42}, {"block read", 2, 11}};

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct TSample {
    double us = 0;     // per call
    double cpuUs = 0;  // per call, of the calling thread
};

TSample Run(int calls, const std::function<bool()>& call) {
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        if (!call()) throw std::runtime_error("an exchange failed");
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return {took.count() / calls, (CpuSeconds() - cpuStart) * 1e6 / calls};
}

uint16_t NextGoal(uint16_t& goal) { return goal = goal == 7000 ? 8000 : 7000; }

krs_sim::TKrsSimOptions BusOptions(int32_t baud) {
    krs_sim::TKrsSimOptions options;
    for (uint8_t id = 0; id < kServos; ++id) options.ids.push_back(id);
    options.baudrate = baud;
    options.wireTime = true;
    return options;
}

// osprey on a bus of its own, every servo held.
class TOspreyVariant {
public:
    explicit TOspreyVariant(int32_t baud)
        : sim_(BusOptions(baud)), handle_(KRS_OpenPort(sim_.DevicePath().c_str(), baud)) {
        KRS_SetEchoCancel(1);
        TDrvStatus status = 0;
        for (uint8_t id = 0; id < kServos; ++id) {
            if (KRS_WriteByteData(handle_, id, 1, 1, &status) != 1)
                throw std::runtime_error("osprey: torque on failed");
        }
    }
    ~TOspreyVariant() { KRS_ClosePort(handle_); }
    TOspreyVariant(const TOspreyVariant&) = delete;
    TOspreyVariant& operator=(const TOspreyVariant&) = delete;

    bool Call(int which) {
        TDrvStatus status = 0;
        if (which == 0) return KRS_WriteWordData(handle_, kReadId, 2, NextGoal(goal_), &status) == 1 && status == 0;
        if (which == 1) {
            uint8_t block[2 + 3 * kServos] = {2, 2};
            const uint16_t goal = NextGoal(goal_);
            for (uint8_t id = 0; id < kServos; ++id) {
                block[2 + 3 * id] = id;
                block[3 + 3 * id] = static_cast<uint8_t>(goal & 0xFF);
                block[4 + 3 * id] = static_cast<uint8_t>(goal >> 8);
            }
            return KRS_WriteSyncData(handle_, block, sizeof block, &status) == 1 && status == 0;
        }
        uint8_t present[3];
        return KRS_ReadBlockData(handle_, kReadId, 6, present, 3, &status) == 1 && status == 0;
    }

private:
    krs_sim::TKrsSim sim_;
    TDrvHandle handle_;
    uint16_t goal_ = 7000;
};

// The same calls by hand, on a bus of its own.
class THandVariant {
public:
    THandVariant(int32_t baud, bench::TWaitStyle style)
        : baud_(baud), sim_(BusOptions(baud)), loop_(sim_.DevicePath().c_str(), baud, style) {}

    bool Call(int which) {
        if (which == 0) return Position(kReadId, NextGoal(goal_));
        if (which == 1) {
            const uint16_t goal = NextGoal(goal_);
            for (uint8_t id = 0; id < kServos; ++id) {
                if (!Position(id, goal)) return false;
            }
            return true;
        }
        const uint8_t current[2] = {static_cast<uint8_t>(0xA0 | kReadId), 3};
        uint8_t reply[3];
        return Position(kReadId, goal_) && loop_.Exchange(current, 2, 0x20 | kReadId, reply);
    }

private:
    bool Position(uint8_t id, uint16_t goal) {
        const uint8_t packet[3] = {static_cast<uint8_t>(0x80 | id), static_cast<uint8_t>((goal >> 7) & 0x7F),
                                   static_cast<uint8_t>(goal & 0x7F)};
        uint8_t reply[3];
        // ID 0 answers a position command with 0x80 at 115200 baud.
        const uint8_t expected = id == 0 && baud_ == 115200 ? 0x80 : id;
        return loop_.Exchange(packet, 3, expected, reply);
    }

    int32_t baud_;
    krs_sim::TKrsSim sim_;
    bench::THandLoop loop_;
    uint16_t goal_ = 7000;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

struct TVariantResult {
    std::string name;
    std::vector<double> us;
    std::vector<double> cpuUs;
    double syscallsPerExchange = -1;
};

struct TRow {
    int32_t baud;
    TCall call;
    std::vector<TVariantResult> variants;  // osprey first, then the hand loops
};

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string Syscalls(double value) {
    if (value < 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void PrintTable(const std::vector<TRow>& rows, double floorUs, int repetitions) {
    std::printf("\nosprey beside the best hand-written loop, time per call in us: median (least) of %d repetitions\n",
                repetitions);
    std::printf("ratios of medians; syscalls and CPU per exchange, osprey | best hand loop\n\n");
    std::printf("%-8s %-13s %8s  %-17s %-17s %-10s %9s %9s %8s  %-13s %-13s\n", "baud", "call", "wire", "osprey",
                "hand loop", "(style)", "osp/hand", "osp/wire", "floor", "syscalls/ex", "cpu us/ex");
    for (const TRow& row : rows) {
        const TVariantResult& osprey = row.variants[0];
        const TVariantResult* best = &row.variants[1];
        for (std::size_t i = 2; i < row.variants.size(); ++i) {
            if (Median(row.variants[i].us) < Median(best->us)) best = &row.variants[i];
        }
        const double wireUs = row.call.wireBytes * kBitsPerByte * 1e6 / row.baud;
        const double exchanges = row.call.exchanges;
        char ospreyText[32], handText[32], syscallsText[32], cpuText[32];
        std::snprintf(ospreyText, sizeof ospreyText, "%.1f (%.1f)", Median(osprey.us), Least(osprey.us));
        std::snprintf(handText, sizeof handText, "%.1f (%.1f)", Median(best->us), Least(best->us));
        std::snprintf(syscallsText, sizeof syscallsText, "%s | %s", Syscalls(osprey.syscallsPerExchange).c_str(),
                      Syscalls(best->syscallsPerExchange).c_str());
        std::snprintf(cpuText, sizeof cpuText, "%.1f | %.1f", Median(osprey.cpuUs) / exchanges,
                      Median(best->cpuUs) / exchanges);
        std::printf("%-8d %-13s %8.1f  %-17s %-17s %-10s %9.3f %9.3f %8.1f  %-13s %-13s\n", row.baud, row.call.name,
                    wireUs, ospreyText, handText, best->name.c_str(), Median(osprey.us) / Median(best->us),
                    Median(osprey.us) / wireUs, floorUs * exchanges, syscallsText, cpuText);
    }
    // The best loop may skip the input flush that osprey keeps before every
    // command; this one keeps it too, so the two differ only in how they wait.
    const std::string sameRules = bench::StyleName(bench::TWaitStyle::PollFlush);
    std::printf("\nosprey beside the hand loop that also flushes the input before each command (%s)\n\n",
                sameRules.c_str());
    std::printf("%-8s %-13s %9s  %-13s %-13s\n", "baud", "call", "osp/hand", "syscalls/ex", "cpu us/ex");
    for (const TRow& row : rows) {
        const TVariantResult& osprey = row.variants[0];
        const auto hand = std::find_if(row.variants.begin(), row.variants.end(),
                                       [&](const TVariantResult& variant) { return variant.name == sameRules; });
        if (hand == row.variants.end()) continue;
        const double exchanges = row.call.exchanges;
        char syscallsText[32], cpuText[32];
        std::snprintf(syscallsText, sizeof syscallsText, "%s | %s", Syscalls(osprey.syscallsPerExchange).c_str(),
                      Syscalls(hand->syscallsPerExchange).c_str());
        std::snprintf(cpuText, sizeof cpuText, "%.1f | %.1f", Median(osprey.cpuUs) / exchanges,
                      Median(hand->cpuUs) / exchanges);
        std::printf("%-8d %-13s %9.3f  %-13s %-13s\n", row.baud, row.call.name, Median(osprey.us) / Median(hand->us),
                    syscallsText, cpuText);
    }

    std::printf(
        "\nfloor: a zero-work echo of 3 bytes over a pseudo-terminal, %.1f us per round trip (median),\n"
        "       times the exchanges of the call; wire: 11 bits per byte sent and received\n",
        floorUs);

    std::printf("\nevery variant, per call in us: median (least); CPU us and syscalls per exchange\n");
    for (const TRow& row : rows) {
        for (const TVariantResult& variant : row.variants) {
            std::printf("  %-8d %-13s %-11s %8.1f (%8.1f)  cpu %6.1f  syscalls %s\n", row.baud, row.call.name,
                        variant.name.c_str(), Median(variant.us), Least(variant.us),
                        Median(variant.cpuUs) / row.call.exchanges, Syscalls(variant.syscallsPerExchange).c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = 7;
    int exchanges = 280;  // per call kind, variant and repetition
    int tracedExchanges = 70;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
            repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            repetitions = 1;
            exchanges = 14;
            tracedExchanges = 14;
        } else {
            std::fprintf(stderr, "usage: %s [--repetitions N] [--quick]\n", argv[0]);
            return 2;
        }
    }
    try {
        std::printf("krs_side_by_side: load average %s before the run\n", LoadAverage().c_str());
        bench::TEchoPty echo;
        std::vector<double> floors;
        for (int i = 0; i < std::max(repetitions, 5); ++i) floors.push_back(echo.RoundTripUs(3, exchanges));
        const double floorUs = Median(floors);

        std::vector<TRow> rows;
        for (const int32_t baud : kRates) {
            TOspreyVariant osprey(baud);
            THandVariant vmin(baud, bench::TWaitStyle::VminVtime);
            THandVariant poll(baud, bench::TWaitStyle::Poll);
            THandVariant pollFlush(baud, bench::TWaitStyle::PollFlush);
            const std::vector<std::pair<std::string, std::function<bool(int)>>> variants = {
                {"osprey", [&](int which) { return osprey.Call(which); }},
                {bench::StyleName(bench::TWaitStyle::VminVtime), [&](int which) { return vmin.Call(which); }},
                {bench::StyleName(bench::TWaitStyle::Poll), [&](int which) { return poll.Call(which); }},
                {bench::StyleName(bench::TWaitStyle::PollFlush), [&](int which) { return pollFlush.Call(which); }},
            };
            for (int which = 0; which < 3; ++which) {
                const TCall& call = kCalls[which];
                TRow row{baud, call, {}};
                for (const auto& variant : variants) row.variants.push_back({variant.first, {}, {}, -1});
                const int calls = std::max(1, exchanges / call.exchanges);
                for (int rep = 0; rep < repetitions; ++rep) {
                    for (std::size_t v = 0; v < variants.size(); ++v) {
                        const TSample sample = Run(calls, [&] { return variants[v].second(which); });
                        row.variants[v].us.push_back(sample.us);
                        row.variants[v].cpuUs.push_back(sample.cpuUs);
                    }
                }
                const int tracedCalls = std::max(1, tracedExchanges / call.exchanges);
                for (std::size_t v = 0; v < variants.size(); ++v) {
                    const auto traced = [&] { Run(tracedCalls, [&] { return variants[v].second(which); }); };
                    const long count = bench::CountSystemCalls(traced);
                    if (count >= 0)
                        row.variants[v].syscallsPerExchange =
                            static_cast<double>(count) / (tracedCalls * call.exchanges);
                }
                rows.push_back(std::move(row));
            }
        }
        PrintTable(rows, floorUs, repetitions);
        std::printf("\nkrs_side_by_side: load average %s after the run\n", LoadAverage().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "krs_side_by_side: %s\n", error.what());
        return 1;
    }
    return 0;
}
