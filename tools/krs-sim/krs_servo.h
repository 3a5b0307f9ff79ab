#pragma once
// One simulated KRS servo: its answers to the three KRS commands, its
// parameters, and a present position that moves toward the goal.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace krs_sim {

// Snapshot of a servo, for tests and the program's display.
struct TServoState {
    uint8_t id = 0;
    bool torque = false;          // holding or moving; false after the free command
    uint16_t goal = 0;            // last position commanded, 0 after the free command
    uint16_t present = 0;         // present position
    uint8_t speed = 127;          // 1 to 127
    uint8_t stretch = 60;         // 1 to 127
    int8_t current = 0;           // -63 to 63
    uint8_t temperatureRaw = 90;  // as the servo reports it: lower is hotter
};

class TKrsServo {
public:
    // Positions per second at speed 1; speed 127 covers the whole range in
    // well under a second, as the real servos do.
    static constexpr double kUnitsPerSecondPerSpeed = 100.0;
    static constexpr uint16_t kStartPosition = 7500;

    TKrsServo(uint8_t id, double nowSeconds);

    // The 3-byte reply to a complete packet addressed to this servo, or
    // none when the command has no reply. `baudrate` is the line's rate:
    // ID 0 answers a position command with 0x80 at 115200.
    std::optional<std::array<uint8_t, 3>> Answer(const uint8_t* packet, std::size_t length, int32_t baudrate,
                                                 double nowSeconds);

    // Moves the present position on to `nowSeconds`.
    void Advance(double nowSeconds);

    TServoState State() const { return state_; }
    void SetCurrent(int8_t current) { state_.current = current; }
    void SetTemperatureRaw(uint8_t raw) { state_.temperatureRaw = raw; }
    // As if the free servo had been moved by hand.
    void SetPresent(uint16_t position) {
        present_ = position;
        state_.present = position;
    }

private:
    TServoState state_;
    double present_ = kStartPosition;
    double updated_ = 0;
};

// Number of bytes of a complete packet that starts with `commandByte`;
// 0 for commands the servos here do not know.
std::size_t PacketLength(uint8_t commandByte);

}  // namespace krs_sim
