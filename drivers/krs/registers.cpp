// The register image: register reads and writes turned into KRS position,
// parameter read and parameter write commands.

#include <cmath>
#include <cstring>

#include "port_info.h"

namespace osprey {
namespace {

constexpr int32_t kCommandPosition = 4;
constexpr int32_t kCommandRead = 5;
constexpr int32_t kCommandWrite = 6;
constexpr uint8_t kSubStretch = 1;
constexpr uint8_t kSubSpeed = 2;
constexpr uint8_t kSubCurrent = 3;
constexpr uint8_t kSubTemperature = 4;
// Time constants of the reply time-out (milliseconds times bits per second).
constexpr uint32_t kLongReply = 60000;
constexpr uint32_t kShortReply = 50000;
constexpr uint8_t kBroadcastId = 254;
constexpr uint16_t kGoalMin = 3000;
constexpr uint16_t kGoalMax = 12000;

using TReply = uint8_t[3];

bool Mismatch(TDrvStatus* status) {
    AddStatus(status, KRS_STATUS_BAD_REPLY);
    return false;
}

bool Covers(int address, int64_t length, int reg) { return address <= reg && reg < address + length; }

bool IsGoal(uint16_t position) { return position >= kGoalMin && position <= kGoalMax; }

// Only the first byte of a KRS packet has bit 7 set.
bool DataBytesValid(const TReply& reply) { return ((reply[1] | reply[2]) & 0x80) == 0; }

// One request and its 3-byte reply.
bool Exchange(PortInfo& port, uint8_t id, int32_t command, const uint8_t* data, int32_t length, uint32_t k,
              TReply& reply, TDrvStatus* status) {
    if (ExchangePacket(port, id, command, data, length, reply, 3, ReplyTimeout(port, k), status) == 0) return false;
    return DataBytesValid(reply) || Mismatch(status);
}

int32_t WritePos(PortInfo& port, uint8_t id, uint16_t position, TDrvStatus* status) {
    // Whatever the image came to hold, a servo is never driven outside the
    // goal range; 0 is the free command.
    if (position != 0 && !IsGoal(position)) {
        AssignStatus(status, KRS_STATUS_BAD_VALUE);
        return 0;
    }
    const uint8_t data[2] = {static_cast<uint8_t>((position / 128) % 128), static_cast<uint8_t>(position % 128)};
    TReply reply;
    if (!Exchange(port, id, kCommandPosition, data, 2, kLongReply, reply, status)) return 0;
    // ID 0 answers a position command with 0x80 at this rate.
    const uint8_t expected = id == 0 && port.Baudrate.load(std::memory_order_relaxed) == 115200 ? 0x80 : id;
    if (reply[0] != expected) {
        Mismatch(status);
        return 0;
    }
    ServoImage& image = port.Servo[id];
    image.Reg[kRegTorque] = position != 0 ? 1 : 0;
    image.SetWord(kRegGoalPos, position);
    const auto present = static_cast<uint16_t>(reply[1] * 128 + reply[2] % 128);
    image.SetWord(kRegPresentPos, present);
    port.replyPositions[id].store(kReplyFresh | present, std::memory_order_release);
    return 1;
}

// A position exchange that leaves the servo as it is: the goal again while
// torque is on, the free command while it is off.
int32_t KeepStatePos(PortInfo& port, uint8_t id, TDrvStatus* status) {
    const ServoImage& image = port.Servo[id];
    const uint16_t position = image.Reg[kRegTorque] == 1 ? image.Word(kRegGoalPos) : 0;
    return WritePos(port, id, position, status);
}

bool ParameterRead(PortInfo& port, uint8_t id, uint8_t sub, uint32_t k, TReply& reply, TDrvStatus* status) {
    return Exchange(port, id, kCommandRead, &sub, 1, k, reply, status);
}

bool ParameterWrite(PortInfo& port, uint8_t id, uint8_t sub, uint8_t value, TDrvStatus* status) {
    const uint8_t data[2] = {sub, value};
    TReply reply;
    if (!Exchange(port, id, kCommandWrite, data, 2, kLongReply, reply, status)) return false;
    if (reply[0] != 0x40 + id || reply[1] != sub || reply[2] != value) return Mismatch(status);
    return true;
}

int8_t DecodeCurrent(uint8_t raw) {
    const int magnitude = raw % 64;
    return static_cast<int8_t>((raw & 0x40) != 0 ? -magnitude : magnitude);
}

int8_t DecodeTemperature(uint8_t raw) {
    const double celsius = std::trunc((127.0 - raw) * 9.0 / 11.0 + 41.55);
    return static_cast<int8_t>(std::fmin(127.0, std::fmax(-128.0, celsius)));
}

int32_t ReadBlock(PortInfo& port, uint8_t id, uint8_t address, uint8_t* buffer, int32_t length, TDrvStatus* status) {
    if (id > 31) {
        AssignStatus(status, KRS_STATUS_BAD_ID);
        return 0;
    }
    if (length <= 0 || address + static_cast<int64_t>(length) > kImageSize) {
        AssignStatus(status, KRS_STATUS_BAD_RANGE);
        return 0;
    }
    if (buffer == nullptr) {
        AssignStatus(status, KRS_STATUS_NOT_OPEN);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(port.AccessLock);
    AssignStatus(status, 0);
    ServoImage& image = port.Servo[id];
    TReply reply;

    bool ran = false;
    bool lastOk = true;
    bool skipSpeed = false;
    bool skipStretch = false;
    if (address == kRegId) {
        ran = true;
        lastOk = KeepStatePos(port, id, status) != 0;
        skipSpeed = skipStretch = !lastOk;
    }
    if (!skipSpeed && Covers(address, length, kRegSpeed)) {
        ran = true;
        lastOk = ParameterRead(port, id, kSubSpeed, kLongReply, reply, status) &&
                 ((reply[0] == 0x20 + id && reply[1] == kSubSpeed) || Mismatch(status));
        if (lastOk) image.Reg[kRegSpeed] = reply[2];
        skipStretch = skipStretch || !lastOk;
    }
    if (!skipStretch && Covers(address, length, kRegStretch)) {
        ran = true;
        lastOk = ParameterRead(port, id, kSubStretch, kShortReply, reply, status) &&
                 ((reply[0] == 0x20 + id && reply[1] == kSubStretch) || Mismatch(status));
        if (lastOk) image.Reg[kRegStretch] = reply[2];
    }
    if (Covers(address, length, kRegPresentPos + 1)) {
        ran = true;
        lastOk = KeepStatePos(port, id, status) != 0;
    }
    // Only the last refresh that ran decides; an earlier failure stays in
    // the status word.
    if (ran && !lastOk) return 0;
    if (Covers(address, length, kRegCurrent)) {
        if (!ParameterRead(port, id, kSubCurrent, kShortReply, reply, status)) return 0;
        if ((reply[0] & 0x7F) != 0x20 + id) {
            Mismatch(status);
            return 0;
        }
        image.Reg[kRegCurrent] = static_cast<uint8_t>(DecodeCurrent(reply[2]));
    }
    if (Covers(address, length, kRegTemperature)) {
        if (!ParameterRead(port, id, kSubTemperature, kShortReply, reply, status)) return 0;
        if (reply[0] != 0x20 + id) {
            Mismatch(status);
            return 0;
        }
        image.Reg[kRegTemperature] = static_cast<uint8_t>(DecodeTemperature(reply[2]));
    }
    std::memcpy(buffer, image.Reg + address, static_cast<std::size_t>(length));
    // The caller has the present position now.
    if (Covers(address, length, kRegPresentPos) || Covers(address, length, kRegPresentPos + 1))
        port.replyPositions[id].store(0, std::memory_order_relaxed);
    return 1;
}

struct TWriteRequest {
    PortInfo& port;
    const uint8_t* data;
    int32_t length;
    uint8_t address;
    TDrvStatus* status;

    bool Covers(int reg) const { return osprey::Covers(address, length, reg); }
    uint8_t Byte(int reg) const { return data[reg - address]; }
};

int32_t WriteParameter(PortInfo& port, uint8_t id, uint8_t sub, uint8_t reg, uint8_t value, TDrvStatus* status) {
    if (static_cast<int8_t>(value) <= 0) {
        AddStatus(status, KRS_STATUS_BAD_VALUE);
        return 0;
    }
    if (!ParameterWrite(port, id, sub, value, status)) return 0;
    port.Servo[id].Reg[reg] = value;
    return 1;
}

// One servo's part of a block write. The result is that of the last step
// that ran, so an earlier failure shows only in the status word.
int32_t write_block_data(uint8_t id, const TWriteRequest& request) {
    PortInfo& port = request.port;
    ServoImage& image = port.Servo[id];
    int32_t result = 0;
    if (request.Covers(kRegSpeed))
        result = WriteParameter(port, id, kSubSpeed, kRegSpeed, request.Byte(kRegSpeed), request.status);
    if (request.Covers(kRegStretch))
        result = WriteParameter(port, id, kSubStretch, kRegStretch, request.Byte(kRegStretch), request.status);
    if (request.Covers(kRegTorque)) {
        if (request.Byte(kRegTorque) == 0) {
            result = WritePos(port, id, 0, request.status);
        } else if (image.Reg[kRegTorque] == 1) {
            result = WritePos(port, id, image.Word(kRegGoalPos), request.status);
        } else {
            // Learn where the free servo stands, then hold it there: only
            // at a position a goal may have, whatever the reply said.
            result = WritePos(port, id, 0, request.status);
            const uint16_t present = image.Word(kRegPresentPos);
            if (result != 0 && !IsGoal(present)) {
                AssignStatus(request.status, KRS_STATUS_BAD_VALUE);
                result = 0;
            } else if (result != 0) {
                result = WritePos(port, id, present, request.status);
            }
        }
    }
    if (request.Covers(kRegGoalPos) && request.Covers(kRegGoalPos + 1)) {
        const auto goal = static_cast<uint16_t>(request.Byte(kRegGoalPos) + 256 * request.Byte(kRegGoalPos + 1));
        if (!IsGoal(goal)) {
            AssignStatus(request.status, KRS_STATUS_BAD_VALUE);
            result = 0;
        } else if (image.Reg[kRegTorque] == 0) {
            // A free servo keeps its goal unset until torque comes on.
            result = 1;
        } else {
            result = WritePos(port, id, goal, request.status);
        }
    }
    return result;
}

int32_t WriteBlock(PortInfo& port, uint8_t id, uint8_t address, const uint8_t* data, int32_t length,
                   TDrvStatus* status) {
    if (length <= 0 || address + static_cast<int64_t>(length) > kImageSize) {
        AssignStatus(status, KRS_STATUS_BAD_RANGE);
        return 0;
    }
    if (id != kBroadcastId && id > 31) {
        AssignStatus(status, KRS_STATUS_BAD_ID);
        return 0;
    }
    if (data == nullptr) {
        AssignStatus(status, KRS_STATUS_NOT_OPEN);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(port.AccessLock);
    AssignStatus(status, 0);
    const TWriteRequest request{port, data, length, address, status};
    if (id == kBroadcastId) {
        for (uint8_t each = 0; each <= 30; ++each) {
            if (write_block_data(each, request) == 0) {
                AddStatus(status, KRS_STATUS_BAD_VALUE);
                break;
            }
        }
        return 1;
    }
    const int32_t result = write_block_data(id, request);
    if (result == 0) AddStatus(status, KRS_STATUS_BAD_VALUE);
    return result;
}

}  // namespace
}  // namespace osprey

using namespace osprey;

extern "C" {

int32_t KRS_ReadBlockData(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t* buffer, int32_t length,
                          TDrvStatus* status) {
    return Guarded<int32_t>(0, [&] {
        std::shared_ptr<PortInfo> port = CheckedPort(handle, status);
        return port == nullptr ? 0 : ReadBlock(*port, id, address, buffer, length, status);
    });
}

int32_t KRS_ReadWordData(TDrvHandle handle, uint8_t id, uint8_t address, uint16_t* value, TDrvStatus* status) {
    uint8_t bytes[2] = {};
    const int32_t result = KRS_ReadBlockData(handle, id, address, value != nullptr ? bytes : nullptr, 2, status);
    if (result != 0) *value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return result;
}

int32_t KRS_ReadByteData(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t* value, TDrvStatus* status) {
    return KRS_ReadBlockData(handle, id, address, value, 1, status);
}

int32_t KRS_WriteBlockData(TDrvHandle handle, uint8_t id, uint8_t address, const uint8_t* data, int32_t length,
                           TDrvStatus* status) {
    return Guarded<int32_t>(0, [&] {
        std::shared_ptr<PortInfo> port = CheckedPort(handle, status);
        return port == nullptr ? 0 : WriteBlock(*port, id, address, data, length, status);
    });
}

int32_t KRS_WriteWordData(TDrvHandle handle, uint8_t id, uint8_t address, uint16_t value, TDrvStatus* status) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    return KRS_WriteBlockData(handle, id, address, bytes, 2, status);
}

int32_t KRS_WriteByteData(TDrvHandle handle, uint8_t id, uint8_t address, uint8_t value, TDrvStatus* status) {
    return KRS_WriteBlockData(handle, id, address, &value, 1, status);
}

int32_t KRS_Ping(TDrvHandle handle, uint8_t id, TDrvStatus* status) {
    return Guarded<int32_t>(0, [&] {
        std::shared_ptr<PortInfo> port = CheckedPort(handle, status);
        if (port == nullptr) return 0;
        std::lock_guard<std::recursive_mutex> lock(port->AccessLock);
        AssignStatus(status, 0);
        if (id > 31) {
            AssignStatus(status, KRS_STATUS_BAD_ID);
            return 0;
        }
        return KeepStatePos(*port, id, status);
    });
}

int32_t KRS_ReplyPosition(TDrvHandle handle, uint8_t id, uint16_t* position) {
    return Guarded<int32_t>(0, [&] {
        if (id >= kServoCount || position == nullptr) return 0;
        const std::shared_ptr<PortInfo> port = FindPort(handle);
        if (port == nullptr) return 0;
        const uint32_t taken = port->replyPositions[id].exchange(0, std::memory_order_acquire);
        if ((taken & kReplyFresh) == 0) return 0;
        *position = static_cast<uint16_t>(taken & 0xFFFF);
        return 1;
    });
}

int32_t KRS_WriteSyncData(TDrvHandle handle, const uint8_t* data, int32_t length, TDrvStatus* status) {
    return Guarded<int32_t>(0, [&] {
        std::shared_ptr<PortInfo> port = CheckedPort(handle, status);
        if (port == nullptr) return 0;
        if (data == nullptr) {
            AssignStatus(status, KRS_STATUS_NOT_OPEN);
            return 0;
        }
        std::lock_guard<std::recursive_mutex> lock(port->AccessLock);
        AssignStatus(status, 0);
        if (length < 5 || length > 93) {
            AssignStatus(status, KRS_STATUS_BAD_RANGE);
            return 0;
        }
        const int32_t perServo = data[1];
        if (length <= 3 * ((length - 2) / (perServo + 1))) {
            AssignStatus(status, KRS_STATUS_BAD_RANGE);
            return 0;
        }
        // Entries of ID and perServo bytes; a part entry at the end is left
        // out. Every entry is written once, whatever became of those before
        // it, so a servo that does not answer keeps no other from its goal;
        // the status word holds the bits of every write that failed.
        TDrvStatus failed = 0;
        for (int32_t offset = 2; offset + 1 + perServo <= length; offset += 1 + perServo) {
            TDrvStatus entry = 0;
            WriteBlock(*port, data[offset], data[0], data + offset + 1, perServo, &entry);
            failed = static_cast<TDrvStatus>(failed | entry);
        }
        AssignStatus(status, failed);
        return 1;
    });
}

}  // extern "C"
