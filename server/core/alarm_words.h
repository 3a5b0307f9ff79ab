#pragma once
// The bits of each series' status word (the block's alarm word) in words:
// the one table that dbclient shows them from; the man pages and the README
// list the same words (a test holds them to it). A series whose driver is
// not listed has its status word shown as a number only.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TAlarmBit {
    std::uint16_t bit;
    std::string_view words;
};

struct TSeriesAlarmBits {
    std::string_view driverBaseName;
    std::span<const TAlarmBit> bits;
};

// osprey (KONDO KRS), high bits first.
inline constexpr std::array<TAlarmBit, 7> kOspreyAlarmBits{{
    {0x8000, "no port handle"},
    {0x4000, "ID out of range"},
    {0x1000, "register out of range"},
    {0x0800, "wrong reply"},
    {0x0400, "port not open"},
    {0x0100, "no reply"},
    {0x0008, "goal out of range"},
}};

inline constexpr std::array<TSeriesAlarmBits, 1> kAlarmBits{{
    {"osprey", kOspreyAlarmBits},
}};

// The words of each bit set in `status`, comma-separated, for the series of
// driver `driverBaseName`; bits without words as "0x...": "" for 0.
std::string AlarmWords(std::string_view driverBaseName, std::uint16_t status);
