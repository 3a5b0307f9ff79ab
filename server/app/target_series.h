#pragma once
// The target series the server offers: the selector's entries with the
// driver library and entry point prefix of each.

#include <array>
#include <string_view>

struct TTargetSeries {
    std::string_view text;  // entry of the target selector, compared exactly
    std::string_view base;  // driver base name
    std::string_view prefix;
};

inline constexpr std::array<TTargetSeries, 5> kTargetSeries{{
    {"ROBOTIS Dynamixel Series", "petrel", "DX_"},
    {"FUTABA RS Series", "heron", "RS_"},
    {"KONDO KRS Series", "osprey", "KRS_"},
    {"KONDO B3M Series", "egret", "B3M_"},
    {"Go Simulation!", "plover", "GS_"},
}};

// The series whose port is a network endpoint, reached through "NETWORK".
inline constexpr std::string_view kSimulationBase = "plover";
inline constexpr std::string_view kSimulationText = "Go Simulation!";
// The simulator's default endpoint: the loopback host and its TCP port.
inline constexpr std::string_view kDefaultSimulatorEndpoint = "localhost:11101";
