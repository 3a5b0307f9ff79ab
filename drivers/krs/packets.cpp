// KRS command packets on the line: send one, receive one reply.

#include <cstring>

#include "port_info.h"

namespace osprey {
namespace {

constexpr int32_t kMaxData = 99;
// The echo of a sent packet is back well within this on any usable line.
constexpr int64_t kEchoTimeoutMs = 50;
static_assert(kMaxData + 1 <= static_cast<int32_t>(TSerialPort::kMaxEcho));
// A packet is out within the time its reply may take (the time constant of
// a position reply), and never sooner than its echo is allowed: a line
// that takes no more for that long is stalled.
constexpr uint32_t kWriteTimeConstant = 60000;

int64_t WriteTimeout(const PortInfo& port) {
    const int64_t reply = ReplyTimeout(port, kWriteTimeConstant);
    return reply > kEchoTimeoutMs ? reply : kEchoTimeoutMs;
}

// Sends one command packet after discarding the input; its size, or 0
// with the status set.
std::size_t WritePacket(PortInfo& port, uint8_t id, int32_t command, const uint8_t* data, int32_t length,
                        TDrvStatus* status) {
    if (id > 31) {
        AssignStatus(status, KRS_STATUS_BAD_ID);
        return 0;
    }
    if (length < 0 || length > kMaxData) {
        AssignStatus(status, KRS_STATUS_BAD_RANGE);
        return 0;
    }
    if (length > 0 && data == nullptr) {
        AssignStatus(status, KRS_STATUS_NOT_OPEN);
        return 0;
    }
    uint8_t packet[kMaxData + 1];
    packet[0] = static_cast<uint8_t>((static_cast<uint32_t>(command) << 5) | id);
    if (length > 0) std::memcpy(packet + 1, data, static_cast<std::size_t>(length));
    const auto size = static_cast<std::size_t>(length) + 1;

    // A late byte of an earlier exchange must not be taken for this reply.
    port.Handle.DiscardInput();
    if (!port.Handle.Write(packet, size, WriteTimeout(port))) {
        AssignStatus(status, KRS_STATUS_NOT_OPEN);
        return 0;
    }
    return size;
}

int32_t ReplyStatus(const PortInfo& port, std::size_t got, uint32_t count, TDrvStatus* status) {
    // A byte with a parity or framing error makes a wrong reply, whatever
    // value it shows.
    if (port.Handle.LineError()) {
        AssignStatus(status, KRS_STATUS_BAD_REPLY);
        return 0;
    }
    if (got == count) return 1;
    AssignStatus(status, KRS_STATUS_TIMEOUT);
    return 0;
}

}  // namespace

int32_t SendPacket(PortInfo& port, uint8_t id, int32_t command, const uint8_t* data, int32_t length,
                   TDrvStatus* status) {
    const std::size_t size = WritePacket(port, id, command, data, length, status);
    if (size == 0) return 0;
    if (EchoCancelOn()) {
        // The single-wire line returns what was sent; what came back is
        // not checked.
        uint8_t echo[kMaxData + 1];
        port.Handle.Read(echo, size, kEchoTimeoutMs);
    }
    return 1;
}

int32_t ReceivePacket(PortInfo& port, uint8_t* buffer, uint32_t count, uint32_t* received, int64_t timeoutMs,
                      TDrvStatus* status) {
    const std::size_t got = port.Handle.Read(buffer, count, timeoutMs);
    *received = static_cast<uint32_t>(got);
    return ReplyStatus(port, got, count, status);
}

int32_t ExchangePacket(PortInfo& port, uint8_t id, int32_t command, const uint8_t* data, int32_t length, uint8_t* reply,
                       uint32_t count, int64_t timeoutMs, TDrvStatus* status) {
    const std::size_t size = WritePacket(port, id, command, data, length, status);
    if (size == 0) return 0;
    // As SendPacket and ReceivePacket, with echo and reply read together.
    const std::size_t echo = EchoCancelOn() ? size : 0;
    const std::size_t got = port.Handle.ReadAnswer(echo, reply, count, kEchoTimeoutMs, timeoutMs);
    return ReplyStatus(port, got, count, status);
}

}  // namespace osprey

using namespace osprey;

extern "C" {

int32_t KRS_TxPacket(TDrvHandle handle, uint8_t id, int32_t command, const uint8_t* data, int32_t length,
                     TDrvStatus* status) {
    return Guarded<int32_t>(0, [&] {
        std::shared_ptr<PortInfo> port = CheckedPort(handle, status);
        if (port == nullptr) return 0;
        return SendPacket(*port, id, command, data, length, status);
    });
}

int32_t KRS_RxPacket(TDrvHandle handle, uint8_t* buffer, int32_t count, uint32_t* received, int32_t timeout,
                     TDrvStatus* status) {
    return Guarded<int32_t>(0, [&] {
        std::shared_ptr<PortInfo> port = CheckedPort(handle, status);
        if (port == nullptr) return 0;
        if (buffer == nullptr || received == nullptr) {
            AssignStatus(status, KRS_STATUS_NOT_OPEN);
            return 0;
        }
        if (count <= 0) {
            AssignStatus(status, KRS_STATUS_BAD_REPLY);
            return 0;
        }
        // A negative time-out asks for no waiting.
        return ReceivePacket(*port, buffer, static_cast<uint32_t>(count), received, timeout, status);
    });
}

}  // extern "C"
