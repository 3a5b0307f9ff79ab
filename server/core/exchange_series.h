#pragma once
// What the exchange threads do differently per target series, told by the
// base name of the bound driver: the indices each thread scans, the layout
// of the synchronous goal write and its cap, the register read back per
// servo and how its bytes decode, and the torque register.

#include <cstdint>
#include <string_view>

enum class TSyncLayout {
    AddressSizeEntries,       // address, bytes per servo, entries
    AddressSizeCountEntries,  // address, bytes per entry, count, entries
    EntriesAddressCount,      // entries, address, count
};

enum class TLoadCoding {
    SignMagnitude10,  // bits 0-9 magnitude, bit 10 sign; x 12 / 1023
    Signed16Heron,    // signed 16-bit / 1000 x 6.5
    Signed16Per100,   // signed 16-bit / 100
    Signed8,          // signed 8-bit, unscaled
    Signed16,         // signed 16-bit, unscaled
};

enum class TTorqueWrite {
    None,
    Byte,      // WriteByteData with the client's torqueon byte
    EgretMode, // WriteWordData: 0 when switched on, 2 when released
};

struct TExchangeSeries {
    std::string_view base;

    // Cyclic thread: indices 0 to cyclicLast, and the goal message.
    int cyclicLast;
    TSyncLayout layout;
    std::uint8_t syncAddress;  // goal position register
    std::uint8_t syncSize;     // the layout's size byte
    // petrel: the cap counts the entry about to come (6 per message, not 7),
    // and a released servo is sent no goal at all.
    bool petrelRules;

    // Poll thread: indices 0 to pollLast, the read and its decoding.
    int pollLast;
    std::uint8_t readAddress;
    std::int32_t readLength;
    bool positionSigned;  // bytes 0-1
    int loadOffset;
    TLoadCoding load;
    TTorqueWrite torque;
    std::uint8_t torqueAddress;
    bool copiesCal;  // the simulation target's six words of servo ID 4
};

// clang-format off
inline constexpr TExchangeSeries kExchangeSeries[] = {
    {"petrel", 253, TSyncLayout::AddressSizeEntries,      30, 2, true,
               253, 36, 6,  false, 4,  TLoadCoding::SignMagnitude10, TTorqueWrite::Byte,      24, false},
    {"heron",  126, TSyncLayout::AddressSizeCountEntries, 30, 3, false,
               126, 42, 8,  true,  6,  TLoadCoding::Signed16Heron,   TTorqueWrite::Byte,      36, false},
    {"plover",  59, TSyncLayout::AddressSizeEntries,      30, 2, false,
               127, 36, 30, true,  4,  TLoadCoding::Signed16Per100,  TTorqueWrite::None,       0, true},
    {"osprey",  31, TSyncLayout::AddressSizeEntries,       2, 2, false,
                32,  6, 3,  false, 2,  TLoadCoding::Signed8,         TTorqueWrite::Byte,       1, false},
    {"egret",  254, TSyncLayout::EntriesAddressCount,     42, 0, false,
               254, 44, 28, true,  26, TLoadCoding::Signed16,        TTorqueWrite::EgretMode, 40, false},
};
// clang-format on

// The series of driver base name `base`; null for a name not in the table.
constexpr const TExchangeSeries* FindExchangeSeries(std::string_view base) {
    for (const auto& series : kExchangeSeries)
        if (series.base == base) return &series;
    return nullptr;
}

// Bytes 0-1 of a read: the servo's raw present position.
inline std::int32_t DecodePosition(const TExchangeSeries& series, const std::uint8_t* reply) {
    const auto word = static_cast<std::uint16_t>(reply[0] | reply[1] << 8);
    return series.positionSigned ? static_cast<std::int16_t>(word) : word;
}

// The load of a read, scaled into the block's units.
inline double DecodeLoad(const TExchangeSeries& series, const std::uint8_t* reply) {
    const std::uint8_t* at = reply + series.loadOffset;
    if (series.load == TLoadCoding::Signed8) return static_cast<double>(static_cast<std::int8_t>(at[0]));
    const auto word = static_cast<std::uint16_t>(at[0] | at[1] << 8);
    switch (series.load) {
        case TLoadCoding::SignMagnitude10: {
            const int magnitude = word & 0x3FF;
            return static_cast<double>((word & 0x400) != 0 ? -magnitude : magnitude) * 12.0 / 1023.0;
        }
        case TLoadCoding::Signed16Heron:
            return static_cast<double>(static_cast<std::int16_t>(word)) / 1000.0 * 6.5;
        case TLoadCoding::Signed16Per100:
            return static_cast<double>(static_cast<std::int16_t>(word)) / 100.0;
        case TLoadCoding::Signed8:
        case TLoadCoding::Signed16:
            break;
    }
    return static_cast<double>(static_cast<std::int16_t>(word));
}
