#include "krs_servo.h"

#include <cmath>

namespace krs_sim {

std::size_t PacketLength(uint8_t commandByte) {
    switch (commandByte >> 5) {
    case 4:
        return 3;  // position
    case 5:
        return 2;  // parameter read
    case 6:
        return 3;  // parameter write
    default:
        return 0;
    }
}

TKrsServo::TKrsServo(uint8_t id, double nowSeconds) : updated_(nowSeconds) {
    state_.id = id;
    state_.present = kStartPosition;
}

void TKrsServo::Advance(double nowSeconds) {
    const double elapsed = nowSeconds - updated_;
    updated_ = nowSeconds;
    if (state_.torque && elapsed > 0) {
        const double step = elapsed * state_.speed * kUnitsPerSecondPerSpeed;
        const double distance = state_.goal - present_;
        present_ = std::fabs(distance) <= step ? state_.goal : present_ + std::copysign(step, distance);
    }
    state_.present = static_cast<uint16_t>(std::lround(present_));
}

std::optional<std::array<uint8_t, 3>> TKrsServo::Answer(const uint8_t* packet, std::size_t length, int32_t baudrate,
                                                        double nowSeconds) {
    Advance(nowSeconds);
    const uint8_t id = state_.id;
    const int command = packet[0] >> 5;
    if (command == 4 && length == 3) {
        const auto position = static_cast<uint16_t>((packet[1] & 0x7F) * 128 + (packet[2] & 0x7F));
        const uint16_t present = state_.present;
        if (position == 0) {
            state_.torque = false;
            state_.goal = 0;
        } else {
            state_.torque = true;
            state_.goal = position;
        }
        const uint8_t reply = id == 0 && baudrate == 115200 ? 0x80 : id;
        return std::array<uint8_t, 3>{reply, static_cast<uint8_t>((present >> 7) & 0x7F),
                                      static_cast<uint8_t>(present & 0x7F)};
    }
    if (command == 5 && length == 2) {
        const uint8_t sub = packet[1];
        uint8_t value = 0;
        switch (sub) {
        case 1:
            value = state_.stretch;
            break;
        case 2:
            value = state_.speed;
            break;
        case 3: {
            const int magnitude = std::abs(state_.current) & 0x3F;
            value = static_cast<uint8_t>(state_.current < 0 ? 0x40 | magnitude : magnitude);
            break;
        }
        case 4:
            value = state_.temperatureRaw;
            break;
        default:
            return std::nullopt;
        }
        return std::array<uint8_t, 3>{static_cast<uint8_t>(0x20 + id), sub, value};
    }
    if (command == 6 && length == 3) {
        const uint8_t sub = packet[1];
        const uint8_t value = packet[2];
        if (sub == 1 && value >= 1 && value <= 127) state_.stretch = value;
        if (sub == 2 && value >= 1 && value <= 127) state_.speed = value;
        if (sub < 1 || sub > 4) return std::nullopt;
        return std::array<uint8_t, 3>{static_cast<uint8_t>(0x40 + id), sub, value};
    }
    return std::nullopt;
}

}  // namespace krs_sim
