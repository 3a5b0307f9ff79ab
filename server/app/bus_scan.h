#pragma once
// A scan of a servo bus through the bound driver: every ID of the series'
// range pinged at each rate, and what the driver tells of each servo that
// answers (its present position, and its model where the series' servos
// tell it). The driver's own entries only, so it works for every series
// whose driver is loaded.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dbserver/driver.h"
#include "exchange_series.h"
#include "series.h"

struct TScanFind {
    int id = 0;
    std::int32_t baud = 0;
    // The raw present position, as the poll thread reads it; none when the
    // read after the ping failed.
    std::optional<std::int32_t> position;
    // The model number, for a series whose servos tell it; none when they
    // do not or the read failed.
    std::optional<int> modelNumber;
    friend bool operator==(const TScanFind&, const TScanFind&) = default;
};

// Where the scan is: called before each ping.
struct TScanProgress {
    std::int32_t baud = 0;
    int id = 0;
    int tried = 0;  // pings made so far, all rates
    int total = 0;  // pings of the whole scan
    int found = 0;
};

struct TScanResult {
    std::vector<TScanFind> finds;       // in the order found: by rate, then by ID
    std::vector<std::int32_t> tried;    // the rates the port took, in order
    std::vector<std::int32_t> refused;  // the rates the port did not take
    bool stopped = false;               // `stop` said so before the end
};

// Scans the port `handle` of the bound driver, which the caller opened at
// rates.front(): each rate is set with SetBaudrate (the first too, which
// costs nothing and proves it), then IDs series.idStart to series.idEnd are
// pinged in turn. `stop` is asked before each ping; `progress` (may be
// empty) told.
TScanResult ScanBus(TDrvHandle handle, const TSeries& series, const TExchangeSeries& exchange,
                    std::span<const std::int32_t> rates, const std::function<bool()>& stop,
                    const std::function<void(const TScanProgress&)>& progress);
