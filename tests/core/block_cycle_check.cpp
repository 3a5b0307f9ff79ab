#include "block_cycle_check.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "block_fields.h"
#include "cyclic_thread.h"
#include "device_table.h"
#include "driver_api.h"
#include "exchange_clock.h"
#include "exchange_series.h"
#include "log_queue.h"
#include "poll_thread.h"

namespace {

using block::TDoubleArea;

constexpr int kMaxServos = 8;
constexpr int kMaxCycles = 24;
constexpr int kMaxPasses = 4;

class TReader {
public:
    explicit TReader(std::string_view data) : data_(data) {}
    std::uint8_t Byte() {
        if (data_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(data_.front());
        data_.remove_prefix(1);
        return b;
    }
    template <typename T>
    T Bits() {
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes) b = Byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

private:
    std::string_view data_;
};

struct TServo {
    int slot;
    std::int32_t minpos, maxpos;
    // Every angle the servo was given or stood at so far was a number, and
    // the largest size among them: its commands lie within.
    bool finiteAngles;
    double widestAngle;
};

// How the cycle's synchronous write reports.
enum class TWriteOutcome { Success, ResultZero, StatusSet, ResultZeroStatusClear };

struct TCycle {
    int advanceMs;
    TWriteOutcome outcome;
    double gain;
    struct TWrite {
        double wangle, angaccel;
        std::uint8_t torqueon, resend;
    };
    std::vector<TWrite> writes;  // one per servo
};

// What a run of one input shares with the driver entry points and the
// clock, which the exchange thread calls.
struct THarness {
    const TExchangeSeries* series = nullptr;
    PMemMap map = nullptr;
    std::int32_t limit = 0;
    std::vector<TServo> servos;
    std::vector<TCycle> cycles;
    std::vector<std::int16_t> readPositions;  // per poll pass and servo
    int passes = 0;

    int step = 0;  // cycles or passes begun
    int stepsWanted = 0;
    int lastWriteStep = -1;
    // The bus IDs of the last write that reported failure whose goals must
    // go out once more (those that were not already such a repeat), and
    // its cycle.
    std::vector<int> failedIds;
    int failedStep = -1;
    // Per bus ID: the raw goal last sent, and whether that write failed.
    std::map<int, std::uint16_t> lastRaw;
    std::set<int> lastFailed;
    std::set<int> lastRepeated;  // that write only repeated it
    // The bus IDs whose resend was asked for when this cycle's scan began.
    std::set<int> askedIds;
    bool polling = false;
    std::size_t reads = 0;
    std::vector<int> slotsRead;  // slots whose read succeeded
    std::string problem;

    void Fail(const std::string& what) {
        if (problem.empty()) problem = what + " (step " + std::to_string(step) + ")";
    }
};

THarness* gHarness = nullptr;

}  // namespace

// The binding the threads read, filled with the harness's entry points.
TDriverApi DriverApi;

namespace {

alignas(4096) TMemMap gBlock;

const TServo* ServoOfId(int id) {
    for (const auto& servo : gHarness->servos)
        if (DeviceTable.ids[static_cast<std::size_t>(servo.slot)] == id) return &servo;
    return nullptr;
}

void TakeAngle(TServo& servo, double angle) {
    servo.finiteAngles = servo.finiteAngles && std::isfinite(angle);
    servo.widestAngle = std::max(servo.widestAngle, std::fabs(angle));
}

// Whether the thread must send servo `id` again after a failed write: its
// raw goal can be computed (no angle that is not a number, no product
// beyond 32 bits), and petrel has it switched on.
bool MustResend(int id) {
    const TServo* servo = ServoOfId(id);
    if (servo == nullptr || !servo->finiteAngles) return false;
    const auto slot = static_cast<std::size_t>(servo->slot);
    const double widest = std::fabs(DeviceTable.ConversionGainOfAngle[slot]) * servo->widestAngle +
                          std::fabs(static_cast<double>(DeviceTable.centerpos[slot]));
    if (!(widest < 2e9)) return false;
    return !gHarness->series->petrelRules || block::LoadTorqueOn(gHarness->map, servo->slot) != 0;
}

// The cycle after a failed write: a scan the cap did not cut short carries
// every goal of the failed write again. `ids` is this cycle's write.
void CheckResent(const std::vector<int>& ids) {
    THarness& h = *gHarness;
    if (h.failedStep < 0 || h.failedStep != h.step - 1) return;
    const auto cap = static_cast<std::size_t>(std::max(h.series->petrelRules ? h.limit : h.limit + 1, 0));
    if (ids.size() < cap) {
        for (const int id : h.failedIds)
            if (MustResend(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
                h.Fail("a goal of a failed write was not sent again");
    }
    h.failedStep = -1;
}

// Applies what clients wrote before this cycle.
void WriteBlock(const TCycle& cycle) {
    THarness& h = *gHarness;
    block::StoreGain(h.map, cycle.gain);
    for (std::size_t k = 0; k < h.servos.size(); ++k) {
        const int slot = h.servos[k].slot;
        const auto& w = cycle.writes[k];
        TakeAngle(h.servos[k], w.wangle);
        block::Store(h.map, TDoubleArea::wangle, slot, w.wangle);
        block::Store(h.map, TDoubleArea::angaccel, slot, w.angaccel);
        block::StoreTorqueOn(h.map, slot, w.torqueon);
        if (w.resend != 0) std::atomic_ref<std::uint8_t>(DeviceTable.resend[static_cast<std::size_t>(slot)]).store(1);
    }
    // Asked for this cycle's scan: now, or earlier and not yet taken.
    h.askedIds.clear();
    for (const TServo& servo : h.servos) {
        const auto slot = static_cast<std::size_t>(servo.slot);
        if (std::atomic_ref<std::uint8_t>(DeviceTable.resend[slot]).load() != 0)
            h.askedIds.insert(DeviceTable.ids[slot] & 0xFF);
    }
}

class THarnessClock : public TExchangeClock {
public:
    std::int64_t Frequency() const override { return kFrequency; }
    std::int64_t Counter() const override { return counter_; }
    void Sleep(int ms) override {
        THarness& h = *gHarness;
        int advance = ms;
        // The cyclic thread sleeps once per cycle, right before its work.
        if (!h.polling && ms != TMyThreadCyclic::kStartWaitMs && h.step < static_cast<int>(h.cycles.size())) {
            const TCycle& cycle = h.cycles[static_cast<std::size_t>(h.step)];
            advance = cycle.advanceMs;
            WriteBlock(cycle);
        }
        counter_ += static_cast<std::int64_t>(advance) * kFrequency / 1000;
    }

private:
    static constexpr std::int64_t kFrequency = 10'000'000;
    std::int64_t counter_ = 1000 * kFrequency;
};

extern "C" {

int32_t DBS_DRIVER_CALL HarnessActive(TDrvHandle) {
    THarness& h = *gHarness;
    if (!h.polling && h.lastWriteStep != h.step) CheckResent({});
    return ++h.step < h.stepsWanted ? 1 : 0;
}

int32_t DBS_DRIVER_CALL HarnessWriteSyncData(TDrvHandle, const uint8_t* data, int32_t length, TDrvStatus* status) {
    THarness& h = *gHarness;
    const TExchangeSeries& s = *h.series;
    if (status != nullptr) *status = 0;
    if (length <= 0 || length > 3 * DBS_MEMMAP_SERVOS + 3) {
        h.Fail("a synchronous write of " + std::to_string(length) + " bytes");
        return 0;
    }
    const auto size = static_cast<std::size_t>(length);
    int first = 2;
    std::size_t count = (size - 2) / 3;
    switch (s.layout) {
    case TSyncLayout::AddressSizeEntries:
        if ((size - 2) % 3 != 0 || data[0] != s.syncAddress || data[1] != s.syncSize) h.Fail("a bad message head");
        break;
    case TSyncLayout::AddressSizeCountEntries:
        first = 3;
        count = data[2];
        if (size != 3 + 3 * count || data[0] != s.syncAddress) h.Fail("a bad message head");
        break;
    case TSyncLayout::EntriesAddressCount:
        first = 0;
        count = data[size - 1];
        if (size != 2 + 3 * count || data[size - 2] != s.syncAddress) h.Fail("a bad message tail");
        break;
    }
    if (!h.problem.empty()) return 0;
    if (count == 0) h.Fail("a message without entries");
    if (count > static_cast<std::size_t>(std::max(h.limit, 0)) + 1) h.Fail("more entries than the cap");
    std::vector<int> ids;
    // The entries that only repeat a goal of a failed write: unchanged
    // since then, and no resend asked.
    std::vector<int> repeats;
    for (std::size_t k = 0; k < count; ++k) {
        const uint8_t* entry = data + first + 3 * k;
        ids.push_back(entry[0]);
        const auto word = static_cast<std::uint16_t>(entry[0 + 1] | entry[2] << 8);
        const auto last = h.lastRaw.find(entry[0]);
        if (last != h.lastRaw.end() && last->second == word && h.lastFailed.count(entry[0]) != 0 &&
            h.askedIds.count(entry[0]) == 0) {
            if (h.lastRepeated.count(entry[0]) != 0) h.Fail("a goal of failed writes repeated more than once");
            repeats.push_back(entry[0]);
            h.lastRepeated.insert(entry[0]);
        } else {
            h.lastRepeated.erase(entry[0]);
        }
        h.lastRaw[entry[0]] = word;
        const std::int32_t raw = s.positionSigned ? static_cast<std::int16_t>(word) : word;
        const TServo* servo = ServoOfId(entry[0]);
        if (servo == nullptr) {
            h.Fail("a goal for a servo not configured");
            continue;
        }
        if (raw < servo->minpos || raw > servo->maxpos)
            h.Fail("raw goal " + std::to_string(raw) + " outside " + std::to_string(servo->minpos) + ".." +
                   std::to_string(servo->maxpos));
        if (s.petrelRules && block::LoadTorqueOn(h.map, servo->slot) == 0) h.Fail("a goal for a released servo");
    }
    CheckResent(ids);
    h.lastWriteStep = h.step;
    const TWriteOutcome outcome = h.step < static_cast<int>(h.cycles.size())
                                      ? h.cycles[static_cast<std::size_t>(h.step)].outcome
                                      : TWriteOutcome::Success;
    for (const int id : ids) {
        if (outcome == TWriteOutcome::Success)
            h.lastFailed.erase(id);
        else
            h.lastFailed.insert(id);
    }
    if (outcome == TWriteOutcome::Success) return 1;
    h.failedIds.clear();
    for (const int id : ids)
        if (std::find(repeats.begin(), repeats.end(), id) == repeats.end()) h.failedIds.push_back(id);
    h.failedStep = h.step;
    if (status != nullptr && outcome != TWriteOutcome::ResultZeroStatusClear) *status = 0x0100;
    return outcome == TWriteOutcome::StatusSet ? 1 : 0;
}

int32_t DBS_DRIVER_CALL HarnessReadBlockData(TDrvHandle, uint8_t id, uint8_t, uint8_t* buffer, int32_t length,
                                             TDrvStatus* status) {
    THarness& h = *gHarness;
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    const std::int16_t raw = h.reads < h.readPositions.size() ? h.readPositions[h.reads] : 0;
    ++h.reads;
    buffer[0] = static_cast<uint8_t>(raw & 0xFF);
    buffer[1] = static_cast<uint8_t>((raw >> 8) & 0xFF);
    if (status != nullptr) *status = 0;
    const TServo* servo = ServoOfId(id);
    if (raw == 0x7FFF || servo == nullptr) return 0;  // a read that fails
    h.slotsRead.push_back(servo->slot);
    return 1;
}

int32_t DBS_DRIVER_CALL HarnessWriteByteData(TDrvHandle, uint8_t id, uint8_t, uint8_t, TDrvStatus* status) {
    if (status != nullptr) *status = 0;
    if (ServoOfId(id) == nullptr) gHarness->Fail("a torque write to a servo not configured");
    return 1;
}

int32_t DBS_DRIVER_CALL HarnessWriteWordData(TDrvHandle, uint8_t id, uint8_t, uint16_t value, TDrvStatus* status) {
    if (status != nullptr) *status = 0;
    if (ServoOfId(id) == nullptr) gHarness->Fail("a torque write to a servo not configured");
    if (value != 0 && value != 2) gHarness->Fail("a torque mode other than 0 or 2");
    return 1;
}

}  // extern "C"

// The binding the threads see: the harness's entry points under the name
// of the series.
void Bind(const TExchangeSeries& series) {
    DriverApi.DriverBaseName = std::string(series.base);
    DriverApi.Active = HarnessActive;
    DriverApi.WriteSyncData = HarnessWriteSyncData;
    DriverApi.ReadBlockData = HarnessReadBlockData;
    DriverApi.WriteByteData = HarnessWriteByteData;
    DriverApi.WriteWordData = HarnessWriteWordData;
}

}  // namespace

std::string CheckBlockCycleInput(std::string_view data) {
    TReader in(data);
    THarness h;
    h.series = &kExchangeSeries[in.Byte() % std::size(kExchangeSeries)];
    h.limit = in.Byte() % 12;
    h.map = &gBlock;
    std::memset(static_cast<void*>(&gBlock), 0, sizeof gBlock);
    DeviceTable = TDeviceTable{};

    const int cycles = 1 + in.Byte() % kMaxCycles;
    const int servos = 1 + in.Byte() % kMaxServos;
    for (int k = 0; k < servos; ++k) {
        const int slot = in.Byte() % (h.series->cyclicLast + 1);
        // A range of raw values the series' 16 bits can carry, as a target
        // file would give it; its order as it comes.
        std::int32_t a = h.series->positionSigned ? in.Bits<std::int16_t>() : in.Bits<std::uint16_t>();
        std::int32_t b = h.series->positionSigned ? in.Bits<std::int16_t>() : in.Bits<std::uint16_t>();
        const std::int32_t center = in.Bits<std::int32_t>();
        double gain = in.Bits<double>();
        if (!std::isfinite(gain)) gain = 1;  // the loader takes finite gains only
        const double rangle = in.Bits<double>();
        if (DeviceTable.ids[static_cast<std::size_t>(slot)] != -1) continue;
        if (a > b) std::swap(a, b);
        const auto s = static_cast<std::size_t>(slot);
        DeviceTable.ids[s] = slot;
        DeviceTable.minpos[s] = a;
        DeviceTable.maxpos[s] = b;
        DeviceTable.centerpos[s] = center;
        DeviceTable.ConversionGainOfAngle[s] = gain;
        block::Store(h.map, TDoubleArea::rangle, slot, rangle);
        h.servos.push_back({slot, a, b, true, 0.0});
        TakeAngle(h.servos.back(), rangle);
    }
    for (int c = 0; c < cycles; ++c) {
        TCycle cycle;
        const std::uint8_t timing = in.Byte();
        cycle.advanceMs = timing % 64;
        cycle.outcome = static_cast<TWriteOutcome>(timing >> 6);
        cycle.gain = in.Bits<double>();
        for (std::size_t k = 0; k < h.servos.size(); ++k) {
            TCycle::TWrite w{};
            w.wangle = in.Bits<double>();
            w.angaccel = in.Bits<double>();
            w.torqueon = in.Byte();
            w.resend = in.Byte() & 1;
            cycle.writes.push_back(w);
        }
        h.cycles.push_back(std::move(cycle));
    }
    h.passes = in.Byte() % (kMaxPasses + 1);
    for (int p = 0; p < h.passes; ++p)
        for (std::size_t k = 0; k < h.servos.size(); ++k) h.readPositions.push_back(in.Bits<std::int16_t>());

    gHarness = &h;
    Bind(*h.series);
    SystemLimitNum = h.limit;
    THarnessClock clock;
    TLogQueue log;
    {
        h.step = 0;
        h.stepsWanted = cycles;
        TMyThreadCyclic cyclic(TMyThreadCyclic::kMinLoopDelay, 1, h.map, log, clock);
        cyclic.WaitFor();
    }
    if (h.step != cycles) h.Fail("the cyclic thread ran " + std::to_string(h.step) + " cycles");
    if (h.passes > 0) {
        h.step = 0;
        h.stepsWanted = h.passes;
        h.polling = true;
        TMyThreadPoll poll(TMyThreadPoll::kMinLoopDelay, 1, h.map, log, clock);
        poll.WaitFor();
        for (const int slot : h.slotsRead) {
            if (!std::isfinite(block::Load(h.map, TDoubleArea::rangle, slot)))
                h.Fail("the poll thread stored a present angle that is not a number");
        }
    }
    gHarness = nullptr;
    return h.problem;
}
