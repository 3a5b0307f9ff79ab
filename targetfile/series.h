#pragma once
// The target series, one row each: what both programs know of a series.
// The server's selector, its driver binding and its target file name, and
// the editor's series catalogue are all derived from this table. The
// exchange threads keep their per-series message layout in their own table
// (server/core/exchange_series.h), keyed by the driver name given here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// A model number that a series' servos tell, and the catalogue's name of it.
struct TModelNumber {
    std::uint16_t number;
    std::string_view name;
};

struct TSeries {
    std::string_view text;    // entry of both target selectors, compared exactly
    std::string_view prefix;  // of the driver entry point names, "DX_"
    std::string_view driver;  // base name of the driver library the server loads
    // The base name the editor writes into target files as the driver
    // files. No reader takes it from the file.
    std::string_view fileDriver;
    std::string_view targetFile;  // the target file's name, no folder
    std::int32_t idStart;         // device IDs the editor offers, inclusive
    std::int32_t idEnd;
    bool networkPort;   // its port is a network endpoint, reached through "NETWORK"
    int selectorIndex;  // position in the server's target selector
    int editorIndex;    // position in the editor's target list
    // The rates a scan of the bus tries when none is given: the one the
    // series' servos ship with first, then those they are often set to.
    std::span<const std::int32_t> scanRates;
    // The register (a word) in which the servos tell their model, -1 where
    // they tell none, and the catalogue's names of the numbers.
    int modelRegister;
    std::span<const TModelNumber> modelNumbers;
};

// Dynamixel AX and RX ship at 1 Mbaud, MX at 57600.
inline constexpr std::int32_t kDynamixelRates[] = {1000000, 57600};
inline constexpr std::int32_t kFutabaRates[] = {115200};
// KRS servos ship at 115200; 625000 and 1250000 are their fast rates.
inline constexpr std::int32_t kKrsRates[] = {115200, 625000, 1250000};
inline constexpr std::int32_t kB3mRates[] = {1500000};
// Dynamixel servos tell their model number in register 0.
inline constexpr TModelNumber kDynamixelModels[] = {{12, "AX-12"}, {18, "AX-18"},  {24, "RX-24F"},
                                                    {28, "RX-28"}, {64, "RX-64"},  {107, "EX-106+"},
                                                    {29, "MX-28"}, {310, "MX-64"}, {320, "MX-106"}};

inline constexpr TSeries kSeries[] = {
    {.text = "ROBOTIS Dynamixel Series",
     .prefix = "DX_",
     .driver = "petrel",
     .fileDriver = "petrel2",
     .targetFile = "arm_robotis.xml",
     .idStart = 0,
     .idEnd = 253,
     .networkPort = false,
     .selectorIndex = 0,
     .editorIndex = 0,
     .scanRates = kDynamixelRates,
     .modelRegister = 0,
     .modelNumbers = kDynamixelModels},
    {.text = "FUTABA RS Series",
     .prefix = "RS_",
     .driver = "heron",
     .fileDriver = "heron",
     .targetFile = "arm_futaba.xml",
     .idStart = 1,
     .idEnd = 126,
     .networkPort = false,
     .selectorIndex = 1,
     .editorIndex = 1,
     .scanRates = kFutabaRates,
     .modelRegister = -1,
     .modelNumbers = {}},
    {.text = "KONDO KRS Series",
     .prefix = "KRS_",
     .driver = "osprey",
     .fileDriver = "osprey",
     .targetFile = "arm_kondo.xml",
     .idStart = 0,
     .idEnd = 31,
     .networkPort = false,
     .selectorIndex = 2,
     .editorIndex = 3,
     .scanRates = kKrsRates,
     .modelRegister = -1,
     .modelNumbers = {}},
    {.text = "KONDO B3M Series",
     .prefix = "B3M_",
     .driver = "egret",
     .fileDriver = "egret",
     .targetFile = "arm_kondo_b3m.xml",
     .idStart = 0,
     .idEnd = 254,
     .networkPort = false,
     .selectorIndex = 3,
     .editorIndex = 4,
     .scanRates = kB3mRates,
     .modelRegister = -1,
     .modelNumbers = {}},
    {.text = "Go Simulation!",
     .prefix = "GS_",
     .driver = "plover",
     .fileDriver = "plover",
     .targetFile = "arm_gosim.xml",
     .idStart = 1,
     .idEnd = 59,
     .networkPort = true,
     .selectorIndex = 4,
     .editorIndex = 2,
     .scanRates = {},
     .modelRegister = -1,
     .modelNumbers = {}},
};

inline constexpr std::size_t kSeriesCount = std::size(kSeries);

// The catalogue's name of model `number` of `series`; empty when unknown.
constexpr std::string_view ModelNameOf(const TSeries& series, int number) {
    for (const TModelNumber& model : series.modelNumbers)
        if (model.number == number) return model.name;
    return {};
}

// The row of driver base name `driver`; null for a name not in the table.
constexpr const TSeries* FindSeriesByDriver(std::string_view driver) {
    for (const TSeries& series : kSeries)
        if (series.driver == driver) return &series;
    return nullptr;
}

// Each selector position is taken by exactly one row.
template <int TSeries::*position>
constexpr bool IsOrder() {
    std::array<int, kSeriesCount> seen{};
    for (const TSeries& series : kSeries) {
        const int at = series.*position;
        if (at < 0 || static_cast<std::size_t>(at) >= kSeriesCount) return false;
        if (seen[static_cast<std::size_t>(at)]++ != 0) return false;
    }
    return true;
}
static_assert(IsOrder<&TSeries::selectorIndex>(), "every server selector position once");
static_assert(IsOrder<&TSeries::editorIndex>(), "every editor position once");

constexpr bool PrefixesEndInUnderscore() {
    for (const TSeries& series : kSeries)
        if (!series.prefix.ends_with('_')) return false;
    return true;
}
static_assert(PrefixesEndInUnderscore(), "the editor's abbreviation is the prefix without its '_'");
