#include "poll_thread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "block_fields.h"
#include "device_table.h"
#include "driver_api.h"

using block::TDoubleArea;

TMyThreadPoll::TMyThreadPoll(std::int32_t delay, TDrvHandle devid, ::PMemMap map, TLogQueue& log, TExchangeClock& clock,
                             TServerStatus* status, TExchangePace pace)
    : TExchangeThread("TMyThreadPoll", delay, kMinLoopDelay, devid, map, log, clock, status), pace_(pace) {}

namespace {

// Asks the cyclic thread to send the goal of `slot` again.
void AskForGoal(std::size_t slot) {
    std::atomic_ref<std::uint8_t>(DeviceTable.resend[slot]).store(1, std::memory_order_release);
}

void SetSilent(std::size_t slot, bool silent) {
    std::atomic_ref<std::uint8_t>(DeviceTable.silent[slot]).store(silent ? 1 : 0, std::memory_order_relaxed);
}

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
    torquepending.fill(false);
    torquestatus.fill(0);
    answering.fill(true);
    for (int i = 0; i < kSlots; ++i) SetSilent(static_cast<std::size_t>(i), false);

    // The described pace keeps the described pass.
    const bool fromReplies = !pace_.Described() && DriverApi.ReplyPosition != nullptr;
    do {
        clock_.Sleep(loopdelay);
        if (series != nullptr && fromReplies) {
            ReplyPass(*series);
        } else if (series != nullptr) {
            Pass(*series);
        }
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
    if (status_ != nullptr) status_->PassDone();
}

void TMyThreadPoll::LogAnswering(int i, std::uint8_t id, bool answered, TDrvStatus readStatus) {
    std::array<char, 80> text{};
    const int length = answered ? std::snprintf(text.data(), text.size(), "ID %d (index %d) answers again", id, i)
                                : std::snprintf(text.data(), text.size(), "ID %d (index %d) does not answer [0x%04X]",
                                                id, i, readStatus);
    if (length <= 0) return;
    Log(std::string_view(text.data(), std::min(static_cast<std::size_t>(length), text.size() - 1)));
}

void TMyThreadPoll::ReplyPass(const TExchangeSeries& series) {
    const int range = series.pollLast + 1;
    int configured = 0;
    for (int i = 0; i < range; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        replied[slot] = false;
        if (DeviceTable.ids[slot] == -1) continue;
        ++configured;
        try {
            std::uint16_t raw = 0;
            const auto id = static_cast<std::uint8_t>(DeviceTable.ids[slot] & 0xFF);
            if (DriverApi.ReplyPosition(devid, id, &raw) == 0) continue;
            std::uint8_t bytes[2] = {static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>(raw >> 8)};
            StorePosition(i, DecodePosition(series, bytes));
            replied[slot] = true;
        } catch (...) {
            LogException();
        }
    }
    if (configured == 0) {
        clock_.Sleep(kEmptyPassPauseMs);
        if (status_ != nullptr) status_->PassDone();
        return;
    }
    passcount = 0;
    if (scanStart >= range) scanStart = 0;
    int i = scanStart;
    for (int visited = 0; visited < range; ++visited) {
        const int next = i + 1 < range ? i + 1 : 0;
        if (DeviceTable.ids[static_cast<std::size_t>(i)] != -1) {
            ++passcount;
            ExchangeWith(series, i, replied[static_cast<std::size_t>(i)] && !series.copiesCal);
        }
        if (Terminated() || passcount >= kReplyPassServos) {
            scanStart = next;
            break;
        }
        i = next;
    }
    if (status_ != nullptr) status_->PassDone();
}

void TMyThreadPoll::StorePosition(int i, double raw) {
    const auto slot = static_cast<std::size_t>(i);
    const double gain = DeviceTable.ConversionGainOfAngle[slot];
    double angle = gain != 0 ? (raw - DeviceTable.centerpos[slot]) / gain : 0.0;
    if (!std::isfinite(angle)) angle = 0.0;
    block::Store(PMemMap, TDoubleArea::rangle, i, angle);
}

std::int32_t TMyThreadPoll::WriteTorque(const TExchangeSeries& series, std::uint8_t id, std::uint8_t t) {
    if (series.torque == TTorqueWrite::EgretMode)
        return DriverApi.WriteWordData(devid, id, series.torqueAddress, t != 0 ? 0 : 2, &status);
    return DriverApi.WriteByteData(devid, id, series.torqueAddress, t, &status);
}

void TMyThreadPoll::LogTorqueFailure(std::uint8_t id, std::uint8_t t) {
    std::array<char, 80> text{};
    const int length = std::snprintf(text.data(), text.size(), "torque %s not taken by ID %d [0x%04X], tried again",
                                     t != 0 ? "on" : "off", id, status);
    if (length <= 0) return;
    Log(std::string_view(text.data(), std::min(static_cast<std::size_t>(length), text.size() - 1)));
}

void TMyThreadPoll::SwitchTorque(const TExchangeSeries& series, int i, std::uint8_t id, bool answered) {
    const auto slot = static_cast<std::size_t>(i);
    const std::uint8_t t = block::LoadTorqueOn(PMemMap, i);
    const bool changed = t != lasttorqueon[slot];
    // A servo that does not answer cannot take it; trying would only cost
    // the other servos its time-outs.
    if (!changed && !(torquepending[slot] && answered)) return;
    std::int32_t result = WriteTorque(series, id, t);
    // A change gets one repeat at once; the later passes are the repeats
    // of a write that keeps failing.
    if (result == 0 && changed) result = WriteTorque(series, id, t);
    if (result != 0 || changed) AskForGoal(slot);
    // Said once per change; the alarm word shows it on every pass.
    if (result == 0 && (changed || !torquepending[slot])) LogTorqueFailure(id, t);
    torquepending[slot] = result == 0;
    torquestatus[slot] = result == 0 ? status : 0;
    lasttorqueon[slot] = t;
}

void TMyThreadPoll::ExchangeWith(const TExchangeSeries& series, int i, bool positionKnown) {
    const auto slot = static_cast<std::size_t>(i);
    try {
        const auto id = static_cast<std::uint8_t>(DeviceTable.ids[slot] & 0xFF);
        // The load alone lies where the whole read would have put it.
        const int skip = positionKnown ? series.loadOffset : 0;
        const bool answered = DriverApi.ReadBlockData(devid, id, static_cast<std::uint8_t>(series.readAddress + skip),
                                                      readbuffer.data() + skip, series.readLength - skip, &status) != 0;
        if (answered) {
            if (!positionKnown) StorePosition(i, DecodePosition(series, readbuffer.data()));
            block::Store(PMemMap, TDoubleArea::rtorque, i, DecodeLoad(series, readbuffer.data()));
            if (series.copiesCal && DeviceTable.ids[slot] == 4) {
                for (int k = 0; k < block::kCalWords; ++k) {
                    std::uint32_t word;
                    std::memcpy(&word, readbuffer.data() + 6 + 4 * k, sizeof word);
                    block::StoreCalWord(PMemMap, k, word);
                }
            }
            if (!answering[slot]) AskForGoal(slot);
        }
        const TDrvStatus readStatus = status;
        if (answered != answering[slot]) LogAnswering(i, id, answered, readStatus);
        answering[slot] = answered;
        SetSilent(slot, !answered);
        if (status_ != nullptr) status_->ServoExchanged(i, answered, readStatus);

        if (series.torque != TTorqueWrite::None) SwitchTorque(series, i, id, answered);
        // The read's status word, and the torque write's while the servo
        // has not taken it: a servo that stays limp says why.
        block::StoreAlarm(PMemMap, i, static_cast<TDrvStatus>(readStatus | torquestatus[slot]));
    } catch (...) {
        LogException();
    }
}
