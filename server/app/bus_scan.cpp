#include "bus_scan.h"

#include "driver_api.h"

namespace {

// The poll thread's read of one servo: its bytes 0-1 are the present
// position in every series.
std::optional<std::int32_t> PresentPosition(TDrvHandle handle, int id, const TExchangeSeries& exchange) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(exchange.readLength));
    TDrvStatus status = 0;
    if (DriverApi.ReadBlockData(handle, static_cast<std::uint8_t>(id), exchange.readAddress, buffer.data(),
                                exchange.readLength, &status) == 0)
        return std::nullopt;
    return DecodePosition(exchange, buffer.data());
}

std::optional<int> ModelNumber(TDrvHandle handle, int id, const TSeries& series) {
    if (series.modelRegister < 0) return std::nullopt;
    std::uint16_t number = 0;
    TDrvStatus status = 0;
    if (DriverApi.ReadWordData(handle, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(series.modelRegister),
                               &number, &status) == 0)
        return std::nullopt;
    return number;
}

}  // namespace

TScanResult ScanBus(TDrvHandle handle, const TSeries& series, const TExchangeSeries& exchange,
                    std::span<const std::int32_t> rates, const std::function<bool()>& stop,
                    const std::function<void(const TScanProgress&)>& progress) {
    TScanResult result;
    const int ids = series.idEnd - series.idStart + 1;
    TScanProgress where;
    where.total = ids * static_cast<int>(rates.size());
    for (const std::int32_t baud : rates) {
        if (DriverApi.SetBaudrate(handle, baud) == 0) {
            result.refused.push_back(baud);
            where.total -= ids;
            continue;
        }
        result.tried.push_back(baud);
        where.baud = baud;
        for (int id = series.idStart; id <= series.idEnd; ++id) {
            if (stop && stop()) {
                result.stopped = true;
                return result;
            }
            where.id = id;
            if (progress) progress(where);
            ++where.tried;
            TDrvStatus status = 0;
            if (DriverApi.Ping(handle, static_cast<std::uint8_t>(id), &status) == 0) continue;
            result.finds.push_back({id, baud, PresentPosition(handle, id, exchange), ModelNumber(handle, id, series)});
            ++where.found;
        }
    }
    return result;
}
