#include "status_record.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "device_table.h"
#include "process_alive.h"
#include "shared_memory.h"

namespace {

template <typename T>
void Store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Byte by byte, NUL-padded, cut to leave room for the NUL.
void StoreText(char* field, std::size_t size, std::string_view text) {
    const std::size_t length = std::min(text.size(), size - 1);
    for (std::size_t k = 0; k < size; ++k) Store(field[k], k < length ? text[k] : '\0');
}

// A moving average over about the last eight periods: steady enough to
// read, quick enough to show a change.
std::uint32_t Averaged(double& average, std::uint64_t period) {
    const auto value = static_cast<double>(period);
    average = average == 0 ? value : average + (value - average) / 8;
    return static_cast<std::uint32_t>(std::min(average, 4.0e9));
}

}  // namespace

std::string StatusRecordName(std::string_view blockName) { return std::string(blockName) + DBS_STATUS_SUFFIX; }

TServerStatus::TServerStatus(TLog& log, std::string_view blockName) : log_(log), name_(StatusRecordName(blockName)) {}

TServerStatus::~TServerStatus() { Release(); }

void TServerStatus::CreateAndMap() {
    const auto opened =
        platform::CreateOrOpenSharedMemory(name_, DBS_STATUS_SIZE, platform::TSharedMemoryWriters::OwnerOnly);
    if (opened.handle >= 0 && opened.refusal == platform::SharedMemoryRefusal::None) {
        void* address = platform::MapSharedMemory(opened.handle, DBS_STATUS_SIZE);
        if (address != nullptr) {
            handle_ = opened.handle;
            record_ = static_cast<TStatusRecord*>(address);
            // Another run's leftovers go first; the magic number last, so a
            // client never takes a half-made record for one.
            std::memset(address, 0, DBS_STATUS_SIZE);
            for (TStatusServo& servo : record_->servos) Store(servo.id, std::int32_t{-1});
            Store(record_->version, std::uint32_t{DBS_STATUS_VERSION});
            Store(record_->size, std::uint32_t{DBS_STATUS_SIZE});
            Store(record_->pid, std::int32_t{platform::CurrentProcessId()});
            std::atomic_ref<std::uint32_t>(record_->magic).store(DBS_STATUS_MAGIC, std::memory_order_release);
            return;
        }
        platform::CloseSharedMemory(opened.handle);
    }
    std::string why;
    switch (opened.refusal) {
    case platform::SharedMemoryRefusal::OtherUser:
        why = "another user made it";
        break;
    case platform::SharedMemoryRefusal::NotRegular:
        why = "it is no regular file";
        break;
    case platform::SharedMemoryRefusal::Linked:
        why = std::to_string(opened.links) + " names lead to it";
        break;
    case platform::SharedMemoryRefusal::None:
        why = std::strerror(opened.handle >= 0 ? errno : opened.error);
        break;
    }
    log_.DoPrintf("FormCreate> status record %s not made (%s): clients cannot tell whether the server runs\r\n",
                  name_.c_str(), why.c_str());
}

void TServerStatus::Tick(bool portOpen, bool motion, std::uint32_t tickInterval) {
    if (record_ == nullptr) return;
    for (int i = 0; i < DBS_MEMMAP_SERVOS; ++i)
        Store(record_->servos[i].id, DeviceTable.ids[static_cast<std::size_t>(i)]);
    Store(record_->portOpen, std::uint8_t{portOpen});
    Store(record_->motion, std::uint8_t{motion});
    if (!motion) {
        Store(record_->cyclePeriod, std::uint32_t{0});
        Store(record_->pollPeriod, std::uint32_t{0});
    }
    Store(record_->tickInterval, tickInterval);
    Store(record_->heartbeat, MonotonicMicroseconds());
}

void TServerStatus::SetIdentity(std::string_view series, std::string_view driver, std::string_view port,
                                std::int32_t baud) {
    if (record_ == nullptr) return;
    if (series == series_ && driver == driver_ && port == port_ && baud == baud_) return;
    series_ = series;
    driver_ = driver;
    port_ = port;
    baud_ = baud;
    std::atomic_ref<std::uint32_t> identity(record_->identity);
    // Odd before any text changes: the read-modify-write keeps the stores
    // below from moving ahead of it.
    const std::uint32_t sequence = identity.fetch_or(1u, std::memory_order_acq_rel) | 1u;
    StoreText(record_->series, sizeof record_->series, series);
    StoreText(record_->driver, sizeof record_->driver, driver);
    StoreText(record_->port, sizeof record_->port, port);
    Store(record_->baud, baud);
    identity.store(sequence + 1u, std::memory_order_release);
}

void TServerStatus::MotionStarting() {
    lastCycle_ = 0;
    lastPass_ = 0;
    cycleAverage_ = 0;
    passAverage_ = 0;
}

void TServerStatus::ForgetExchanges() {
    if (record_ == nullptr) return;
    for (TStatusServo& servo : record_->servos) {
        Store(servo.answering, std::uint8_t{0});
        Store(servo.status, TDrvStatus{0});
        Store(servo.lastExchange, std::uint64_t{0});
    }
}

void TServerStatus::Release() {
    if (record_ == nullptr) return;
    // "Not running": all but who made it is zero.
    Store(record_->heartbeat, std::uint64_t{0});
    Store(record_->portOpen, std::uint8_t{0});
    Store(record_->motion, std::uint8_t{0});
    Store(record_->cyclePeriod, std::uint32_t{0});
    Store(record_->pollPeriod, std::uint32_t{0});
    SetIdentity({}, {}, {}, 0);
    for (TStatusServo& servo : record_->servos) Store(servo.id, std::int32_t{-1});
    ForgetExchanges();
    platform::UnmapSharedMemory(record_, DBS_STATUS_SIZE);
    record_ = nullptr;
    platform::CloseSharedMemory(handle_);
    handle_ = -1;
}

void TServerStatus::ServoExchanged(int index, bool answered, TDrvStatus status) noexcept {
    if (record_ == nullptr || index < 0 || index >= DBS_MEMMAP_SERVOS) return;
    TStatusServo& servo = record_->servos[index];
    Store(servo.answering, std::uint8_t{answered});
    Store(servo.status, status);
    Store(servo.lastExchange, MonotonicMicroseconds());
}

void TServerStatus::PassDone() noexcept {
    if (record_ == nullptr) return;
    const std::uint64_t now = MonotonicMicroseconds();
    if (lastPass_ != 0) Store(record_->pollPeriod, Averaged(passAverage_, now - lastPass_));
    lastPass_ = now;
}

void TServerStatus::CycleDone() noexcept {
    if (record_ == nullptr) return;
    const std::uint64_t now = MonotonicMicroseconds();
    if (lastCycle_ != 0) Store(record_->cyclePeriod, Averaged(cycleAverage_, now - lastCycle_));
    lastCycle_ = now;
}
