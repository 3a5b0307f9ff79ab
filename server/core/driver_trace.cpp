#include "driver_trace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <initializer_list>

#include "driver_api.h"
#include "monotonic_clock.h"

namespace {

thread_local const char* traceThreadName = "main";

// The trace that the recording entries record into, and the driver's own
// entries they call: one driver is bound at a time, so one table serves.
std::atomic<TDriverTrace*> activeTrace{nullptr};
TDriverApi driverOwn;

// Times one call and records it when it returns.
class TCallRecord {
public:
    TCallRecord(TTraceCall call, std::initializer_list<std::int64_t> args) {
        entry_.call = call;
        entry_.thread = traceThreadName;
        for (const std::int64_t arg : args) entry_.args[entry_.argCount++] = arg;
        entry_.time = MonotonicMicroseconds();
    }
    void Bytes(TTraceEntry::TData kind, const void* data, std::int32_t length) noexcept {
        entry_.data = kind;
        entry_.dataLength = data != nullptr && length > 0 ? length : 0;
        const auto kept = static_cast<std::size_t>(std::min<std::int32_t>(entry_.dataLength, TTraceEntry::kData));
        if (kept > 0) std::memcpy(entry_.bytes.data(), data, kept);
    }
    std::int32_t Done(std::int32_t result, const TDrvStatus* status) noexcept {
        entry_.duration = static_cast<std::uint32_t>(MonotonicMicroseconds() - entry_.time);
        entry_.result = result;
        entry_.hasStatus = status != nullptr;
        if (status != nullptr) entry_.status = *status;
        if (TDriverTrace* trace = activeTrace.load(std::memory_order_acquire)) trace->Record(entry_);
        return result;
    }
    TTraceEntry& Entry() { return entry_; }

private:
    TTraceEntry entry_;
};

TDrvHandle DBS_DRIVER_CALL TracedOpenPort(const char* name, std::int32_t number) {
    TCallRecord call(TTraceCall::OpenPort, {number});
    call.Bytes(TTraceEntry::TData::Text, name, name != nullptr ? static_cast<std::int32_t>(std::strlen(name)) : 0);
    const TDrvHandle handle = driverOwn.OpenPort(name, number);
    call.Done(static_cast<std::int32_t>(handle), nullptr);
    return handle;
}

std::int32_t DBS_DRIVER_CALL TracedClosePort(TDrvHandle handle) {
    TCallRecord call(TTraceCall::ClosePort, {handle});
    return call.Done(driverOwn.ClosePort(handle), nullptr);
}

std::int32_t DBS_DRIVER_CALL TracedSetBaudrate(TDrvHandle handle, std::int32_t baudrate) {
    TCallRecord call(TTraceCall::SetBaudrate, {handle, baudrate});
    return call.Done(driverOwn.SetBaudrate(handle, baudrate), nullptr);
}

void DBS_DRIVER_CALL TracedSetTimeOutOffset(TDrvHandle handle, std::int32_t offset) {
    TCallRecord call(TTraceCall::SetTimeOutOffset, {handle, offset});
    driverOwn.SetTimeOutOffset(handle, offset);
    call.Done(0, nullptr);
}

std::int32_t DBS_DRIVER_CALL TracedActive(TDrvHandle handle) {
    TCallRecord call(TTraceCall::Active, {handle});
    return call.Done(driverOwn.Active(handle), nullptr);
}

std::int32_t DBS_DRIVER_CALL TracedTxPacket(TDrvHandle handle, std::uint8_t id, std::int32_t command,
                                            const std::uint8_t* data, std::int32_t length, TDrvStatus* status) {
    TCallRecord call(TTraceCall::TxPacket, {handle, id, command, length});
    call.Bytes(TTraceEntry::TData::Sent, data, length);
    return call.Done(driverOwn.TxPacket(handle, id, command, data, length, status), status);
}

std::int32_t DBS_DRIVER_CALL TracedRxPacket(TDrvHandle handle, std::uint8_t* buffer, std::int32_t count,
                                            std::uint32_t* received, std::int32_t timeout, TDrvStatus* status) {
    TCallRecord call(TTraceCall::RxPacket, {handle, count, timeout});
    const std::int32_t result = driverOwn.RxPacket(handle, buffer, count, received, timeout, status);
    if (received != nullptr) call.Bytes(TTraceEntry::TData::Received, buffer, static_cast<std::int32_t>(*received));
    return call.Done(result, status);
}

std::int32_t DBS_DRIVER_CALL TracedReadByteData(TDrvHandle handle, std::uint8_t id, std::uint8_t address,
                                                std::uint8_t* value, TDrvStatus* status) {
    TCallRecord call(TTraceCall::ReadByteData, {handle, id, address});
    const std::int32_t result = driverOwn.ReadByteData(handle, id, address, value, status);
    if (result != 0) call.Bytes(TTraceEntry::TData::Received, value, 1);
    return call.Done(result, status);
}

std::int32_t DBS_DRIVER_CALL TracedWriteByteData(TDrvHandle handle, std::uint8_t id, std::uint8_t address,
                                                 std::uint8_t value, TDrvStatus* status) {
    TCallRecord call(TTraceCall::WriteByteData, {handle, id, address, value});
    return call.Done(driverOwn.WriteByteData(handle, id, address, value, status), status);
}

std::int32_t DBS_DRIVER_CALL TracedReadWordData(TDrvHandle handle, std::uint8_t id, std::uint8_t address,
                                                std::uint16_t* value, TDrvStatus* status) {
    TCallRecord call(TTraceCall::ReadWordData, {handle, id, address});
    const std::int32_t result = driverOwn.ReadWordData(handle, id, address, value, status);
    if (result != 0) call.Bytes(TTraceEntry::TData::Received, value, 2);
    return call.Done(result, status);
}

std::int32_t DBS_DRIVER_CALL TracedWriteWordData(TDrvHandle handle, std::uint8_t id, std::uint8_t address,
                                                 std::uint16_t value, TDrvStatus* status) {
    TCallRecord call(TTraceCall::WriteWordData, {handle, id, address, value});
    return call.Done(driverOwn.WriteWordData(handle, id, address, value, status), status);
}

std::int32_t DBS_DRIVER_CALL TracedReadBlockData(TDrvHandle handle, std::uint8_t id, std::uint8_t address,
                                                 std::uint8_t* buffer, std::int32_t length, TDrvStatus* status) {
    TCallRecord call(TTraceCall::ReadBlockData, {handle, id, address, length});
    const std::int32_t result = driverOwn.ReadBlockData(handle, id, address, buffer, length, status);
    if (result != 0) call.Bytes(TTraceEntry::TData::Received, buffer, length);
    return call.Done(result, status);
}

std::int32_t DBS_DRIVER_CALL TracedWriteBlockData(TDrvHandle handle, std::uint8_t id, std::uint8_t address,
                                                  const std::uint8_t* data, std::int32_t length, TDrvStatus* status) {
    TCallRecord call(TTraceCall::WriteBlockData, {handle, id, address, length});
    call.Bytes(TTraceEntry::TData::Sent, data, length);
    return call.Done(driverOwn.WriteBlockData(handle, id, address, data, length, status), status);
}

std::int32_t DBS_DRIVER_CALL TracedPing(TDrvHandle handle, std::uint8_t id, TDrvStatus* status) {
    TCallRecord call(TTraceCall::Ping, {handle, id});
    return call.Done(driverOwn.Ping(handle, id, status), status);
}

std::int32_t DBS_DRIVER_CALL TracedWriteSyncData(TDrvHandle handle, const std::uint8_t* data, std::int32_t length,
                                                 TDrvStatus* status) {
    TCallRecord call(TTraceCall::WriteSyncData, {handle, length});
    call.Bytes(TTraceEntry::TData::Sent, data, length);
    return call.Done(driverOwn.WriteSyncData(handle, data, length, status), status);
}

// Puts `traced` in place of `entry` when the driver has the entry.
template <typename T>
void Replace(T& entry, T& own, T traced) {
    own = entry;
    if (entry != nullptr) entry = traced;
}

constexpr const char* kCallNames[] = {
    "OpenPort",       "ClosePort",    "SetBaudrate",   "SetTimeOutOffset", "Active",        "TxPacket",
    "RxPacket",       "ReadByteData", "WriteByteData", "ReadWordData",     "WriteWordData", "ReadBlockData",
    "WriteBlockData", "Ping",         "WriteSyncData",
};

void AppendBytes(std::string& line, const TTraceEntry& entry) {
    const auto kept = std::min<std::int32_t>(entry.dataLength, TTraceEntry::kData);
    char hex[4];
    for (std::int32_t k = 0; k < kept; ++k) {
        std::snprintf(hex, sizeof hex, k == 0 ? "%02X" : " %02X", entry.bytes[static_cast<std::size_t>(k)]);
        line += hex;
    }
    if (entry.dataLength > kept) line += " ...";
}

}  // namespace

void SetTraceThreadName(const char* name) noexcept { traceThreadName = name; }

std::string FormatTraceLine(const TTraceEntry& entry) {
    char text[96];
    const auto callIndex = static_cast<std::size_t>(entry.call);
    std::snprintf(text, sizeof text, "%" PRIu64 " %s %s(", entry.time, entry.thread,
                  callIndex < std::size(kCallNames) ? kCallNames[callIndex] : "?");
    std::string line = text;
    if (entry.data == TTraceEntry::TData::Text) {
        line += '"';
        line.append(reinterpret_cast<const char*>(entry.bytes.data()),
                    static_cast<std::size_t>(std::min<std::int32_t>(entry.dataLength, TTraceEntry::kData)));
        line += entry.dataLength > TTraceEntry::kData ? "...\", " : "\", ";
    }
    for (int k = 0; k < entry.argCount; ++k) {
        if (k > 0) line += ", ";
        line += std::to_string(entry.args[static_cast<std::size_t>(k)]);
    }
    if (entry.data == TTraceEntry::TData::Sent && entry.dataLength > 0) {
        line += ", [";
        AppendBytes(line, entry);
        line += "]";
    }
    std::snprintf(text, sizeof text, ") = %" PRId32, entry.result);
    line += text;
    if (entry.hasStatus) {
        std::snprintf(text, sizeof text, " [0x%04X]", entry.status);
        line += text;
    }
    std::snprintf(text, sizeof text, " %" PRIu32 "us", entry.duration);
    line += text;
    if (entry.data == TTraceEntry::TData::Received && entry.dataLength > 0) {
        line += " <- ";
        AppendBytes(line, entry);
    }
    return line;
}

TDriverTrace::TDriverTrace(const std::filesystem::path& path, std::size_t ringEntries)
    : path_(path), ring_(ringEntries) {
    file_ = std::fopen(path.string().c_str(), "w");
    if (file_ == nullptr) {
        error_ = "cannot write the trace " + path.string() + ": " + std::strerror(errno);
        return;
    }
    std::fputs(
        "# dbserver driver trace: time (monotonic us) thread call(arguments) = result [status] duration"
        " <- data received\n",
        file_);
    writer_ = std::thread([this] { Write(); });
    activeTrace.store(this, std::memory_order_release);
}

TDriverTrace::~TDriverTrace() {
    TDriverTrace* self = this;
    activeTrace.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    if (writer_.joinable()) {
        {
            const std::lock_guard lock(stopMutex_);
            stop_ = true;
        }
        stopped_.notify_one();
        writer_.join();
    }
    if (file_ != nullptr) std::fclose(file_);
}

void TDriverTrace::Wrap(TDriverApi& api) {
    Replace(api.OpenPort, driverOwn.OpenPort, &TracedOpenPort);
    Replace(api.ClosePort, driverOwn.ClosePort, &TracedClosePort);
    Replace(api.SetBaudrate, driverOwn.SetBaudrate, &TracedSetBaudrate);
    Replace(api.SetTimeOutOffset, driverOwn.SetTimeOutOffset, &TracedSetTimeOutOffset);
    Replace(api.Active, driverOwn.Active, &TracedActive);
    Replace(api.TxPacket, driverOwn.TxPacket, &TracedTxPacket);
    Replace(api.RxPacket, driverOwn.RxPacket, &TracedRxPacket);
    Replace(api.ReadByteData, driverOwn.ReadByteData, &TracedReadByteData);
    Replace(api.WriteByteData, driverOwn.WriteByteData, &TracedWriteByteData);
    Replace(api.ReadWordData, driverOwn.ReadWordData, &TracedReadWordData);
    Replace(api.WriteWordData, driverOwn.WriteWordData, &TracedWriteWordData);
    Replace(api.ReadBlockData, driverOwn.ReadBlockData, &TracedReadBlockData);
    Replace(api.WriteBlockData, driverOwn.WriteBlockData, &TracedWriteBlockData);
    Replace(api.Ping, driverOwn.Ping, &TracedPing);
    Replace(api.WriteSyncData, driverOwn.WriteSyncData, &TracedWriteSyncData);
}

void TDriverTrace::Record(const TTraceEntry& entry) noexcept { ring_.Push(entry); }

void TDriverTrace::WriteWaiting() {
    TTraceEntry entry;
    bool any = false;
    while (ring_.Pop(entry)) {
        const std::string line = FormatTraceLine(entry);
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
        ++written_;
        any = true;
    }
    // Where they were lost, as near as the writer can tell.
    if (const std::uint64_t dropped = ring_.Dropped(); dropped != reportedDrops_) {
        std::fprintf(file_, "# %" PRIu64 " lines dropped: the ring of %zu was full\n", dropped - reportedDrops_,
                     ring_.Capacity());
        reportedDrops_ = dropped;
        any = true;
    }
    if (any) std::fflush(file_);
}

void TDriverTrace::Write() {
    std::unique_lock lock(stopMutex_);
    while (!stop_) {
        stopped_.wait_for(lock, std::chrono::milliseconds(kWriteEveryMs), [this] { return stop_; });
        lock.unlock();
        WriteWaiting();
        lock.lock();
    }
    lock.unlock();
    WriteWaiting();
    std::fprintf(file_, "# %" PRIu64 " lines written, %" PRIu64 " dropped\n", written_, reportedDrops_);
}
