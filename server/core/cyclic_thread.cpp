#include "cyclic_thread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "block_fields.h"
#include "device_table.h"
#include "driver_api.h"

using block::TDoubleArea;

TMyThreadCyclic::TMyThreadCyclic(std::int32_t delay, TDrvHandle devid, ::PMemMap map, TLogQueue& log,
                                 TExchangeClock& clock, TServerStatus* status, TExchangePace pace)
    : TExchangeThread("TMyThreadCyclic", delay, pace.cycleMs, devid, map, log, clock, status), pace_(pace) {}

void TMyThreadCyclic::Execute() {
    // No block, no driver to send through: nothing to do.
    if (PMemMap == nullptr) return;
    const TExchangeSeries* series = FindExchangeSeries(DriverApi.DriverBaseName);
    if (series != nullptr && (DriverApi.WriteSyncData == nullptr || DriverApi.Active == nullptr)) series = nullptr;

    clock_.Sleep(kStartWaitMs);
    pcount = clock_.Frequency();
    oldt = 0;
    oldtsp = 0;
    for (int i = 0; i < kSlots; ++i) {
        const double present = block::Load(PMemMap, TDoubleArea::rangle, i);
        cmdangle[static_cast<std::size_t>(i)] = present;
        rampangle[static_cast<std::size_t>(i)] = present;
        lastsent[static_cast<std::size_t>(i)] = 0;
    }
    if (series == nullptr) return;

    // The cap of a cycle. A driver that sends a synchronous write as one
    // exchange per entry, in turn, takes it in a few writes at a faster
    // pace: each write's goals are read from the block just before they go
    // out, not a whole cycle's write earlier, at no cost on the line.
    const int cycleEntries = series->petrelRules ? std::max(limit_, 1) : limit_ + 1;
    const int writeEntries =
        series->entryByEntrySync && !pace_.Described() ? std::min(cycleEntries, kEntriesPerWrite) : cycleEntries;
    const int range = series->cyclicLast + 1;
    do {
        clock_.Sleep(loopdelay);
        int visits = range;
        int left = cycleEntries;
        do {
            RampStep();
            SmoothingStep();
            const std::int32_t length = BuildMessage(*series, std::min(left, writeEntries), visits);
            left -= messageEntries;
            if (length > 0 && !Terminated()) WriteMessage(*series, length);
        } while (!Terminated() && visits > 0 && left > 0);
        if (status_ != nullptr) status_->CycleDone();
    } while (!Terminated() && DriverApi.Active(devid) != 0);
}

void TMyThreadCyclic::WriteMessage(const TExchangeSeries& series, std::int32_t length) {
    try {
        TDrvStatus status = 0;
        const std::int32_t result = DriverApi.WriteSyncData(devid, buffer.data(), length, &status);
        if (result != 0 && status == 0) return;
        // Only refused goals: the others were delivered, and a refused one
        // waits until it changes.
        if (result != 0 && series.goalRefusedStatus != 0 && status == series.goalRefusedStatus) return;
        // A servo the poll thread finds silent is left out: its time-out
        // would only hold up the others, and it is sent its goal when it
        // answers again.
        for (int k = 0; k < messageEntries; ++k) {
            const auto slot = static_cast<std::size_t>(messageSlots[static_cast<std::size_t>(k)]);
            std::atomic_ref<std::uint8_t> silent(DeviceTable.silent[slot]);
            if (!repeated[slot] && silent.load(std::memory_order_relaxed) == 0) again[slot] = true;
        }
    } catch (...) {
        // Its goals count as sent, so a driver that keeps failing this way
        // does not fill the log every cycle.
        LogException();
    }
}

void TMyThreadCyclic::RampStep() {
    const double t = CounterSeconds(clock_.Counter(), pcount);
    if (oldtsp == 0) {
        oldtsp = t;
        return;
    }
    const double dt = t - oldtsp;
    oldtsp = t;
    for (int i = 0; i < kSlots; ++i) {
        double& ramp = rampangle[static_cast<std::size_t>(i)];
        if (block::LoadTorqueOn(PMemMap, i) == 0) {
            ramp = block::Load(PMemMap, TDoubleArea::rangle, i);
            continue;
        }
        double rate = std::fabs(block::Load(PMemMap, TDoubleArea::angaccel, i));
        if (std::isnan(rate)) rate = 0;
        if (rate > kMaxRate) rate = kMaxRate;
        const double goal = block::Load(PMemMap, TDoubleArea::wangle, i);
        if (rate == 0) {
            ramp = goal;
        } else if (ramp < goal) {
            ramp += rate * dt;
            if (ramp > goal) ramp = goal;
        } else if (ramp > goal) {
            ramp -= rate * dt;
            if (ramp < goal) ramp = goal;
        } else if (!(ramp == goal)) {
            ramp = goal;  // one of them is not a number
        }
    }
}

void TMyThreadCyclic::SmoothingStep() {
    const bool first = oldt == 0;
    const double tms = CounterMilliseconds(clock_.Counter(), pcount);
    const double g = block::LoadGain(PMemMap);
    if (first) oldt = tms;
    if (!(g > 0 && g < 1)) {  // also a gain that is not a number
        oldt = tms;
        for (int i = 0; i < kSlots; ++i) {
            const auto slot = static_cast<std::size_t>(i);
            cmdangle[slot] =
                block::LoadTorqueOn(PMemMap, i) != 0 ? rampangle[slot] : block::Load(PMemMap, TDoubleArea::rangle, i);
        }
        return;
    }
    if (tms - oldt < kFilterStepMs) return;
    oldt = tms;
    for (int i = 0; i < kSlots; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        double& cmd = cmdangle[slot];
        if (block::LoadTorqueOn(PMemMap, i) == 0) {
            cmd = block::Load(PMemMap, TDoubleArea::rangle, i);
        } else if (!std::isfinite(cmd)) {
            // A goal that was not a number left the filter there; without
            // this it would stay there for good, whatever goal came next.
            cmd = rampangle[slot];
        } else if (rampangle[slot] != cmd) {
            cmd = cmd + (rampangle[slot] - cmd) * g;
        }
    }
}

bool TMyThreadCyclic::AddEntry(const TExchangeSeries& series, int i, std::uint8_t*& at) {
    const auto slot = static_cast<std::size_t>(i);
    const std::int32_t id = DeviceTable.ids[slot];
    if (id == -1) return false;

    // raw := round(angle x gain), halves away from zero, + centerpos; an
    // index whose value is not a number or leaves 32 bits waits.
    const double product = std::round(cmdangle[slot] * DeviceTable.ConversionGainOfAngle[slot]);
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    if (!(product >= kLow && product <= kHigh)) return false;
    std::int64_t wide = static_cast<std::int64_t>(product) + DeviceTable.centerpos[slot];
    if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
        return false;
    auto raw = static_cast<std::int32_t>(wide);
    if (raw > DeviceTable.maxpos[slot])
        raw = DeviceTable.maxpos[slot];
    else if (raw < DeviceTable.minpos[slot])
        raw = DeviceTable.minpos[slot];

    const auto low = static_cast<std::uint16_t>(raw & 0xFFFF);
    std::atomic_ref<std::uint8_t> resend(DeviceTable.resend[slot]);
    const bool changed = low != lastsent[slot];
    const bool asked = resend.load(std::memory_order_acquire) != 0;
    if (!changed && !again[slot] && !asked) return false;
    resend.store(0, std::memory_order_relaxed);
    // petrel sends a released servo nothing; the others send it its present
    // angle, so it stays where it stands.
    if (series.petrelRules && block::LoadTorqueOn(PMemMap, i) == 0) return false;
    repeated[slot] = !changed && !asked;
    again[slot] = false;
    lastsent[slot] = low;
    *at++ = static_cast<std::uint8_t>(id & 0xFF);
    *at++ = static_cast<std::uint8_t>(low & 0xFF);
    *at++ = static_cast<std::uint8_t>(low >> 8);
    return true;
}

std::int32_t TMyThreadCyclic::BuildMessage(const TExchangeSeries& series, int entries, int& visits) {
    std::uint8_t* at = buffer.data();
    std::uint8_t* countByte = nullptr;
    if (series.layout != TSyncLayout::EntriesAddressCount) {
        *at++ = series.syncAddress;
        *at++ = series.syncSize;
        if (series.layout == TSyncLayout::AddressSizeCountEntries) countByte = at++;
    }

    const int range = series.cyclicLast + 1;
    if (scanStart >= range) scanStart = 0;
    int n = 0;
    int i = scanStart;
    while (visits > 0) {
        --visits;
        if (AddEntry(series, i, at)) messageSlots[static_cast<std::size_t>(n++)] = i;
        const int next = i + 1 < range ? i + 1 : 0;
        if (Terminated() || n >= entries) {
            scanStart = next;
            break;
        }
        i = next;
    }
    messageEntries = n;
    if (n == 0) return 0;

    if (countByte != nullptr) *countByte = static_cast<std::uint8_t>(n);
    if (series.layout == TSyncLayout::EntriesAddressCount) {
        *at++ = series.syncAddress;
        *at++ = static_cast<std::uint8_t>(n);
    }
    return static_cast<std::int32_t>(at - buffer.data());
}
