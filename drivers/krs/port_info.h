#pragma once
// What the driver keeps per open port, and the helpers its exports share.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "osprey.h"
#include "serial_port.h"

namespace osprey {

constexpr int kServoCount = 32;
constexpr int kImageSize = 10;

// Register addresses of a servo's image.
enum : uint8_t {
    kRegId = 0,
    kRegTorque = 1,
    kRegGoalPos = 2,  // and 3, little-endian
    kRegSpeed = 4,
    kRegStretch = 5,
    kRegPresentPos = 6,  // and 7
    kRegCurrent = 8,
    kRegTemperature = 9,
};

// The registers the driver presents for one KRS servo, index = address.
struct ServoImage {
    uint8_t Reg[kImageSize] = {};

    uint16_t Word(uint8_t address) const { return static_cast<uint16_t>(Reg[address] | (Reg[address + 1] << 8)); }
    void SetWord(uint8_t address, uint16_t value) {
        Reg[address] = static_cast<uint8_t>(value & 0xFF);
        Reg[address + 1] = static_cast<uint8_t>(value >> 8);
    }
};

struct PortInfo {
    char Name[32] = {};
    std::atomic<int32_t> Baudrate{0};
    std::atomic<int32_t> TimeOutOffset{0};
    TSerialPort Handle;
    // Guards the line settings and Baudrate while KRS_SetBaudrate changes
    // them.
    std::recursive_mutex PortLock;
    // Guards the device and the Servo images for the whole exchange of one
    // register operation, which may come from several threads at once.
    std::recursive_mutex AccessLock;
    ServoImage Servo[kServoCount];
    // Each servo's present position from its last position reply, with
    // kReplyFresh set until it is handed out (KRS_ReplyPosition, or a read
    // that covers it). Atomic, so that the hand-out needs no AccessLock.
    std::atomic<uint32_t> replyPositions[kServoCount] = {};
    TDrvHandle Id = 0;  // the handle given out for this record
};

constexpr uint32_t kReplyFresh = 0x10000;

// The open port behind `handle`, or null. The caller's reference keeps the
// record and its device alive even if another thread closes the handle.
std::shared_ptr<PortInfo> FindPort(TDrvHandle handle);

// Whether sending removes the echo of the sent bytes, for every port.
bool EchoCancelOn();

// Reply time-out in milliseconds for a reply whose time constant is `k`.
int64_t ReplyTimeout(const PortInfo& port, uint32_t k);

inline void AssignStatus(TDrvStatus* status, uint16_t value) {
    if (status != nullptr) *status = value;
}
inline void AddStatus(TDrvStatus* status, uint16_t bit) {
    if (status != nullptr) *status = static_cast<TDrvStatus>(*status | bit);
}

// The handle checks every export with a status word starts with: null is
// reported as no handle, an unknown or closed handle as a port not open.
inline std::shared_ptr<PortInfo> CheckedPort(TDrvHandle handle, TDrvStatus* status) {
    if (handle == 0) {
        AssignStatus(status, KRS_STATUS_NO_HANDLE);
        return nullptr;
    }
    std::shared_ptr<PortInfo> port = FindPort(handle);
    if (port == nullptr) AssignStatus(status, KRS_STATUS_NOT_OPEN);
    return port;
}

// Sends one command packet: command byte, then `length` data bytes; swallows
// the echo when echo cancellation is on. 1 when written.
int32_t SendPacket(PortInfo& port, uint8_t id, int32_t command, const uint8_t* data, int32_t length,
                   TDrvStatus* status);
// Receives exactly `count` bytes within `timeoutMs`; 1 when they came.
int32_t ReceivePacket(PortInfo& port, uint8_t* buffer, uint32_t count, uint32_t* received, int64_t timeoutMs,
                      TDrvStatus* status);
// Sends one command packet and receives its reply of exactly `count` bytes,
// as SendPacket and ReceivePacket do one after the other; 1 when it came.
int32_t ExchangePacket(PortInfo& port, uint8_t id, int32_t command, const uint8_t* data, int32_t length, uint8_t* reply,
                       uint32_t count, int64_t timeoutMs, TDrvStatus* status);

// Runs an export's body; an exception that escapes it becomes `fallback`.
template <typename Result, typename Body>
Result Guarded(Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

}  // namespace osprey
