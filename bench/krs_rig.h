#pragma once
// What the benchmarks of the exchange threads share: simulated KRS servos
// at 115200 baud with wire-time emulation, osprey bound the way the server
// binds it with a port open on them, a block of its own, and the two
// threads started and stopped on clocks that note each pause.

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "block_fields.h"
#include "cyclic_thread.h"
#include "device_table.h"
#include "driver_trace.h"
#include "driver_api.h"
#include "krs_sim.h"
#include "log_queue.h"
#include "poll_thread.h"
#include "shared_block.h"
#include "shared_memory.h"

namespace krs_rig {

constexpr int kCenter = 7500;
constexpr double kGain = 8000.0 / 270.0;

class TNullLog : public TLog {
public:
    void DoAddLine(std::string_view) override {}
};

// The steady clock, noting when each pause begins and the calling
// thread's CPU time then. Only the thread that sleeps on it writes; the
// samples are read after that thread has ended.
class TRecordingClock : public TExchangeClock {
public:
    struct TSample {
        double seconds;
        double cpuSeconds;
        int ms;
    };
    static constexpr std::size_t kMax = 200000;

    TRecordingClock() : samples_(kMax) {}

    std::int64_t Frequency() const override { return real_.Frequency(); }
    std::int64_t Counter() const override { return real_.Counter(); }
    void Sleep(int ms) override {
        const std::size_t n = count_.load(std::memory_order_relaxed);
        if (n < kMax) {
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            samples_[n] = {CounterSeconds(real_.Counter(), real_.Frequency()),
                           static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9, ms};
            count_.store(n + 1, std::memory_order_release);
        }
        real_.Sleep(ms);
    }

    std::size_t Count() const { return count_.load(std::memory_order_acquire); }
    const TSample& At(std::size_t k) const { return samples_[k]; }

private:
    TExchangeClock& real_ = SteadyExchangeClock();
    std::vector<TSample> samples_;
    std::atomic<std::size_t> count_{0};
};

// `servos` configured servos, IDs 0, 1, ..., switched on, goal range
// 3500..11500 unless the caller changes the device table before Start.
// With `trace`, every driver call goes to that file as dbserver --trace
// writes it.
class TRig {
public:
    explicit TRig(int servos, const std::filesystem::path& trace = {})
        : servos_(servos),
          name_("/dbserver-bench-" + std::to_string(getpid())),
          shared_(log_, name_),
          sim_({.ids = Ids(servos), .echo = true, .baudrate = 115200, .wireTime = true}) {
        shared_.CreateAndMap();
        if (!shared_.IsAvailable()) throw std::runtime_error("no block");
        if (!BindDriver("osprey", "KRS_")) throw std::runtime_error("cannot bind osprey: " + DriverApi.hModule.Error());
        if (!trace.empty()) {
            trace_ = std::make_unique<TDriverTrace>(trace);
            if (!trace_->IsOpen()) throw std::runtime_error(trace_->Error());
            trace_->Wrap(DriverApi);
        }
        devid_ = DriverApi.OpenPort(sim_.DevicePath().c_str(), 115200);
        if (devid_ == 0) throw std::runtime_error("cannot open the simulated port");
        for (int i = 0; i < servos; ++i) {
            const auto slot = static_cast<std::size_t>(i);
            DeviceTable.ids[slot] = i;
            DeviceTable.minpos[slot] = 3500;
            DeviceTable.centerpos[slot] = kCenter;
            DeviceTable.maxpos[slot] = 11500;
            DeviceTable.ConversionGainOfAngle[slot] = kGain;
            block::StoreTorqueOn(Map(), i, 1);
        }
        block::StoreGain(Map(), 0);  // no smoothing: the goals move at the rate
    }
    ~TRig() {
        cyclic_.reset();
        poll_.reset();
        DriverApi.ClosePort(devid_);
        UnloadDriver();
        DeviceTable = TDeviceTable{};
        shared_.Release();
        platform::RemoveSharedMemory(name_);
    }
    TRig(const TRig&) = delete;
    TRig& operator=(const TRig&) = delete;

    void Start() {
        cyclic_ = std::make_unique<TMyThreadCyclic>(1, devid_, Map(), queue_, cyclicClock);
        poll_ = std::make_unique<TMyThreadPoll>(1, devid_, Map(), queue_, pollClock);
    }
    void Stop() {
        cyclic_.reset();
        poll_.reset();
    }

    int Servos() const { return servos_; }
    PMemMap Map() const { return shared_.MyPMemMap; }
    krs_sim::TKrsSim& Sim() { return sim_; }

    TRecordingClock cyclicClock;
    TRecordingClock pollClock;

private:
    static std::vector<uint8_t> Ids(int servos) {
        std::vector<uint8_t> ids;
        for (int i = 0; i < servos; ++i) ids.push_back(static_cast<uint8_t>(i));
        return ids;
    }

    int servos_;
    TNullLog log_;
    std::string name_;
    TSharedBlock shared_;
    krs_sim::TKrsSim sim_;
    TDrvHandle devid_ = 0;
    // Ends after the port is closed: it records that call too.
    std::unique_ptr<TDriverTrace> trace_;
    TLogQueue queue_;
    std::unique_ptr<TMyThreadCyclic> cyclic_;
    std::unique_ptr<TMyThreadPoll> poll_;
};

}  // namespace krs_rig
