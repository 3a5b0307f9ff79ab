#include "poll_thread.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "block_fields.h"
#include "device_table.h"
#include "driver_api.h"

using block::TDoubleArea;

TMyThreadPoll::TMyThreadPoll(std::int32_t delay, TDrvHandle devid, ::PMemMap map, TLogQueue& log,
                             TExchangeClock& clock)
    : TExchangeThread("TMyThreadPoll", delay, kMinLoopDelay, devid, map, log, clock) {
    Start();
}

TMyThreadPoll::~TMyThreadPoll() { Stop(); }

namespace {

// A series whose driver lacks an entry point this thread calls is treated
// like an unknown one: the thread idles instead of calling through null.
bool HasEntries(const TExchangeSeries& series) {
    if (DriverApi.ReadBlockData == nullptr) return false;
    switch (series.torque) {
        case TTorqueWrite::None:
            return true;
        case TTorqueWrite::Byte:
            return DriverApi.WriteByteData != nullptr;
        case TTorqueWrite::EgretMode:
            return DriverApi.WriteWordData != nullptr;
    }
    return false;
}

}  // namespace

void TMyThreadPoll::Execute() {
    if (PMemMap == nullptr || DriverApi.Active == nullptr) return;
    const TExchangeSeries* series = FindExchangeSeries(DriverApi.DriverBaseName);
    if (series != nullptr && !HasEntries(*series)) series = nullptr;

    // The complement differs from every value, so the first pass writes
    // every configured servo's torque to what torqueon holds then.
    for (int i = 0; i < kSlots; ++i)
        lasttorqueon[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~block::LoadTorqueOn(PMemMap, i));

    do {
        clock_.Sleep(loopdelay);
        if (series != nullptr) Pass(*series);
    } while (!Terminated() && DriverApi.Active(devid) != 0);
}

void TMyThreadPoll::Pass(const TExchangeSeries& series) {
    passcount = 0;
    const int range = series.pollLast + 1;
    if (scanStart >= range) scanStart = 0;
    int i = scanStart;
    for (int visited = 0; visited < range; ++visited) {
        if (DeviceTable.ids[static_cast<std::size_t>(i)] != -1) {
            ++passcount;
            ExchangeWith(series, i);
            clock_.Sleep(kServoPauseMs);
        }
        const int next = i + 1 < range ? i + 1 : 0;
        if (Terminated() || passcount > limit_) {
            scanStart = next;
            break;
        }
        i = next;
    }
    if (passcount == 0) clock_.Sleep(kEmptyPassPauseMs);
}

std::int32_t TMyThreadPoll::WriteTorque(const TExchangeSeries& series, std::uint8_t id, std::uint8_t t) {
    if (series.torque == TTorqueWrite::EgretMode)
        return DriverApi.WriteWordData(devid, id, series.torqueAddress, t != 0 ? 0 : 2, &status);
    return DriverApi.WriteByteData(devid, id, series.torqueAddress, t, &status);
}

void TMyThreadPoll::ExchangeWith(const TExchangeSeries& series, int i) {
    const auto slot = static_cast<std::size_t>(i);
    try {
        const auto id = static_cast<std::uint8_t>(DeviceTable.ids[slot] & 0xFF);
        if (DriverApi.ReadBlockData(devid, id, series.readAddress, readbuffer.data(), series.readLength, &status) !=
            0) {
            const double raw = DecodePosition(series, readbuffer.data());
            const double gain = DeviceTable.ConversionGainOfAngle[slot];
            double angle = gain != 0 ? (raw - DeviceTable.centerpos[slot]) / gain : 0.0;
            if (!std::isfinite(angle)) angle = 0.0;
            block::Store(PMemMap, TDoubleArea::rangle, i, angle);
            block::Store(PMemMap, TDoubleArea::rtorque, i, DecodeLoad(series, readbuffer.data()));
            if (series.copiesCal && DeviceTable.ids[slot] == 4) {
                for (int k = 0; k < block::kCalWords; ++k) {
                    std::uint32_t word;
                    std::memcpy(&word, readbuffer.data() + 6 + 4 * k, sizeof word);
                    block::StoreCalWord(PMemMap, k, word);
                }
            }
        }
        block::StoreAlarm(PMemMap, i, status);

        if (series.torque == TTorqueWrite::None) return;
        const std::uint8_t t = block::LoadTorqueOn(PMemMap, i);
        if (t != lasttorqueon[slot]) {
            // One repeat of a failed write; a second failure waits for the
            // next change of torqueon.
            if (WriteTorque(series, id, t) == 0) WriteTorque(series, id, t);
            std::atomic_ref<std::uint8_t>(DeviceTable.resend[slot]).store(1, std::memory_order_release);
        }
        lasttorqueon[slot] = t;
    } catch (...) {
        LogException();
    }
}
