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
    Byte,       // WriteByteData with the client's torqueon byte
    EgretMode,  // WriteWordData: 0 when switched on, 2 when released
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

    // The status word of a synchronous write whose only failures were
    // goals the driver refused as out of range (0: the driver has none).
    std::uint16_t goalRefusedStatus = 0;
    // The driver sends a synchronous write as one exchange per entry, in
    // turn, so several smaller writes cost no more line time than one.
    bool entryByEntrySync = false;
};

// One row per series, by the driver base name of the series table
// (targetfile/series.h); the server checks at compile time that the two
// tables name the same series.
inline constexpr TExchangeSeries kExchangeSeries[] = {
    {.base = "petrel",
     .cyclicLast = 253,
     .layout = TSyncLayout::AddressSizeEntries,
     .syncAddress = 30,
     .syncSize = 2,
     .petrelRules = true,
     .pollLast = 253,
     .readAddress = 36,
     .readLength = 6,
     .positionSigned = false,
     .loadOffset = 4,
     .load = TLoadCoding::SignMagnitude10,
     .torque = TTorqueWrite::Byte,
     .torqueAddress = 24,
     .copiesCal = false},
    {.base = "heron",
     .cyclicLast = 126,
     .layout = TSyncLayout::AddressSizeCountEntries,
     .syncAddress = 30,
     .syncSize = 3,
     .petrelRules = false,
     .pollLast = 126,
     .readAddress = 42,
     .readLength = 8,
     .positionSigned = true,
     .loadOffset = 6,
     .load = TLoadCoding::Signed16Heron,
     .torque = TTorqueWrite::Byte,
     .torqueAddress = 36,
     .copiesCal = false},
    {.base = "plover",
     .cyclicLast = 59,
     .layout = TSyncLayout::AddressSizeEntries,
     .syncAddress = 30,
     .syncSize = 2,
     .petrelRules = false,
     .pollLast = 127,
     .readAddress = 36,
     .readLength = 30,
     .positionSigned = true,
     .loadOffset = 4,
     .load = TLoadCoding::Signed16Per100,
     .torque = TTorqueWrite::None,
     .torqueAddress = 0,
     .copiesCal = true},
    {.base = "osprey",
     .cyclicLast = 31,
     .layout = TSyncLayout::AddressSizeEntries,
     .syncAddress = 2,
     .syncSize = 2,
     .petrelRules = false,
     .pollLast = 32,
     .readAddress = 6,
     .readLength = 3,
     .positionSigned = false,
     .loadOffset = 2,
     .load = TLoadCoding::Signed8,
     .torque = TTorqueWrite::Byte,
     .torqueAddress = 1,
     .copiesCal = false,
     .goalRefusedStatus = 0x0008,
     .entryByEntrySync = true},
    {.base = "egret",
     .cyclicLast = 254,
     .layout = TSyncLayout::EntriesAddressCount,
     .syncAddress = 42,
     .syncSize = 0,
     .petrelRules = false,
     .pollLast = 254,
     .readAddress = 44,
     .readLength = 28,
     .positionSigned = true,
     .loadOffset = 26,
     .load = TLoadCoding::Signed16,
     .torque = TTorqueWrite::EgretMode,
     .torqueAddress = 40,
     .copiesCal = false},
};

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
