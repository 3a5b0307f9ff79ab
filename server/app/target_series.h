#pragma once
// The target series the server offers, in the order of its selector: the
// rows of the one series table, with the driver library and entry point
// prefix of each.

#include <array>
#include <cstddef>
#include <string_view>

#include "exchange_series.h"
#include "series.h"

struct TTargetSeries {
    std::string_view text;  // entry of the target selector, compared exactly
    std::string_view base;  // driver base name
    std::string_view prefix;
    bool networkPort;  // the port is a network endpoint, reached through "NETWORK"
};

inline constexpr std::array<TTargetSeries, kSeriesCount> kTargetSeries = [] {
    std::array<TTargetSeries, kSeriesCount> rows{};
    for (const TSeries& series : kSeries)
        rows[static_cast<std::size_t>(series.selectorIndex)] = {series.text, series.driver, series.prefix,
                                                                series.networkPort};
    return rows;
}();

// The exchange threads know every series the server offers, and no other.
// By names, not pointers: the sanitizer builds' compiler does not take a
// pointer comparison as constant.
constexpr bool ExchangeKnowsEverySeries() {
    for (const TSeries& series : kSeries) {
        bool known = false;
        for (const TExchangeSeries& exchange : kExchangeSeries) known = known || exchange.base == series.driver;
        if (!known) return false;
    }
    return std::size(kExchangeSeries) == kSeriesCount;
}
static_assert(ExchangeKnowsEverySeries(), "a row in kSeries and one in kExchangeSeries for each series");

// Whether the driver of base name `base` reaches its servos through a
// network endpoint in place of a port.
constexpr bool IsNetworkDriver(std::string_view base) {
    const TSeries* series = FindSeriesByDriver(base);
    return series != nullptr && series->networkPort;
}

// The simulator's default endpoint: the loopback host and its TCP port.
inline constexpr std::string_view kDefaultSimulatorEndpoint = "localhost:11101";
