#pragma once
// The server's device table: per servo index (the servo's position in the
// loaded target file, the same index as the block's areas) its bus ID,
// operating range and angle conversion gain. The configuration loader fills
// it while the port is closed; the exchange threads only read it, apart from
// `resend` and `silent`, which they hand between each other (through
// std::atomic_ref).

#include <array>
#include <cstdint>

#include "dbserver/memmap.h"

struct TDeviceTable {
    static constexpr int kSlots = DBS_MEMMAP_SERVOS;

    // Every slot starts empty: 0 is a valid bus ID, so a zero table would
    // address servo 0 from every slot.
    constexpr TDeviceTable() { ids.fill(-1); }

    std::array<std::int32_t, kSlots> ids{};              // bus ID; -1 = no servo here
    std::array<std::int32_t, kSlots> minpos{};           // lowest raw position sent
    std::array<std::int32_t, kSlots> centerpos{};        // raw position of angle 0
    std::array<std::int32_t, kSlots> maxpos{};           // highest raw position sent
    std::array<double, kSlots> ConversionGainOfAngle{};  // raw units per degree
    std::array<std::uint8_t, kSlots> resend{};           // 1 = send the goal next cycle
    // 1 = the poll thread's last read of the servo failed; it asks for the
    // servo's goal (resend) once a read succeeds again.
    std::array<std::uint8_t, kSlots> silent{};
};

// The process's table, read by the exchange threads; ready before any code
// runs (constant initialisation).
inline constinit TDeviceTable DeviceTable;
