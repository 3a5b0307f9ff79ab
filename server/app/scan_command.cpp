#include "scan_command.h"

#include <algorithm>
#include <charconv>

#include "bus_scan.h"
#include "device_apis.h"
#include "device_node.h"
#include "document_outline.h"
#include "driver_api.h"
#include "headless_server.h"
#include "json_text.h"
#include "port_holders.h"
#include "port_open_reason.h"
#include "program_path.h"
#include "progress_line.h"
#include "scan_target.h"
#include "server_core.h"
#include "target_read.h"
#include "target_series.h"

namespace {

std::optional<std::int32_t> PositiveRate(std::string_view text) {
    std::int32_t rate = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || rate <= 0) return std::nullopt;
    return rate;
}

// "115200", "115200 or 625000", "115200, 625000 or 1250000".
std::string RatesText(std::span<const std::int32_t> rates) {
    std::string text;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        if (i > 0) text += i + 1 == rates.size() ? " or " : ", ";
        text += std::to_string(rates[i]);
    }
    return text;
}

// The rate of the series' target file in the data folder; none when there
// is no such file or it names no rate. The scan only adds it to its rates,
// so a file that does not read is no reason to stop.
std::optional<std::int32_t> TargetFileRate(const std::filesystem::path& path) {
    try {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) return std::nullopt;
        pugi::xml_document document;
        ParseTargetText(ReadServerTargetFileText(path), document, path.filename().string());
        TDocumentOutline outline;
        outline.Build(document);
        const auto baudrate = ReadEditorTarget(outline).baudrate;
        return baudrate ? PositiveRate(*baudrate) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "AX-12", or "model number 999" for a number the catalogue does not name;
// empty when the servo told none.
std::string ModelText(const TSeries& series, const TScanFind& find) {
    if (!find.modelNumber) return {};
    const std::string_view name = ModelNameOf(series, *find.modelNumber);
    return name.empty() ? "model number " + std::to_string(*find.modelNumber) : "model " + std::string(name);
}

std::string FindLines(const TSeries& series, std::span<const TScanFind> finds) {
    std::string text;
    for (const TScanFind& find : finds) {
        char line[128];
        std::snprintf(line, sizeof line, "ID %2d  %7d baud  ", find.id, static_cast<int>(find.baud));
        text += line;
        text += find.position ? "position " + std::to_string(*find.position) : std::string("position not read");
        if (const std::string model = ModelText(series, find); !model.empty()) text += "  " + model;
        text += '\n';
    }
    return text;
}

std::string FindsJson(const TSeries& series, std::span<const TScanFind> finds) {
    std::string text = "[";
    for (const TScanFind& find : finds) {
        if (text.size() > 1) text += ',';
        text += "{\"id\":" + std::to_string(find.id) + ",\"baud\":" + std::to_string(find.baud) +
                ",\"position\":" + (find.position ? std::to_string(*find.position) : std::string("null"));
        const std::string_view name = find.modelNumber ? ModelNameOf(series, *find.modelNumber) : std::string_view();
        text += ",\"model\":" + (name.empty() ? std::string("null") : JsonString(name)) +
                ",\"model_number\":" + (find.modelNumber ? std::to_string(*find.modelNumber) : std::string("null")) +
                "}";
    }
    return text + "]\n";
}

// Ends the binding however the scan ends.
struct TDriverBinding {
    ~TDriverBinding() { UnloadDriver(); }
};

}  // namespace

bool AddScanRates(const std::string& text, std::vector<std::int32_t>& rates) {
    std::vector<std::int32_t> parsed;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const auto rate = PositiveRate(rest.substr(0, comma));
        if (!rate) return false;
        parsed.push_back(*rate);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    rates.insert(rates.end(), parsed.begin(), parsed.end());
    return true;
}

int RunScan(const TScanOptions& options, platform::TTerminationSignals& termination, std::FILE* out, std::FILE* err) {
    const auto fail = [&](const std::string& message, int code = 1) {
        std::fprintf(err, "dbserver: %s\n", message.c_str());
        std::fflush(err);
        return code;
    };
    const TTargetSeries& target = kTargetSeries.at(static_cast<std::size_t>(options.target));
    const TSeries* series = FindSeriesByDriver(target.base);
    const TExchangeSeries* exchange = FindExchangeSeries(target.base);
    if (series == nullptr || exchange == nullptr) return fail("no series " + std::string(target.text));
    if (series->networkPort) {
        return fail("--scan: \"" + std::string(series->text) +
                        "\" is reached over the network, not on a serial bus: there is nothing to scan",
                    kScanWrongCommandLine);
    }
    const std::filesystem::path folder = options.dataFolder.empty() ? platform::ProgramFolder() : options.dataFolder;
    const std::filesystem::path targetPath = folder / series->targetFile;
    // Said before the scan, not after it.
    std::error_code missing;
    if (options.writeTarget && !options.force && std::filesystem::exists(targetPath, missing))
        return fail(targetPath.string() + " is there already; --force replaces it");

    std::vector<std::int32_t> rates = options.rates;
    if (rates.empty()) {
        rates.assign(series->scanRates.begin(), series->scanRates.end());
        const auto fileRate = TargetFileRate(targetPath);
        if (fileRate && std::find(rates.begin(), rates.end(), *fileRate) == rates.end()) rates.push_back(*fileRate);
    }

    // The port as a run finds it: an entry's name, or a path that leads to
    // one or to a terminal the list does not have.
    const TDeviceApisUse deviceApis;
    TSystemPortSource ports;
    const auto choice = PortChoiceOf(ListPortEntries(ports), options.port);
    if (!choice || choice->entry == kNetworkEntry) return fail("no port \"" + options.port + "\" is listed");
    std::string device = choice->unlisted;
    if (device.empty()) {
        for (const TPortEntry& entry : ListPortEntries(ports))
            if (entry.name == choice->entry) device = DevicePathOf(entry);
    }
    // A port that a server (or anyone) drives is left alone: the pings
    // would break into its exchanges.
    if (const auto holders = platform::OtherHoldersOf(device); !holders.empty()) {
        std::string who;
        for (const auto& holder : holders) {
            if (!who.empty()) who += ", ";
            who += (holder.program.empty() ? std::string("a program") : holder.program) + " (pid " +
                   std::to_string(holder.pid) + ")";
        }
        return fail("port " + options.port + " (" + device + ") is held by another program: " + who +
                    "; stop it before the scan");
    }

    const TDriverBinding binding;
    if (!BindDriver(series->driver, series->prefix)) {
        return fail(std::string(kCannotLoadDll) + " (" +
                    (IsDriverBound() ? DriverFileName(DriverApi.DriverBaseName) + " lacks an entry point"
                                     : DriverApi.hModule.Error()) +
                    ")");
    }
    const TDrvHandle handle = DriverApi.OpenPort(device.c_str(), rates.front());
    if (handle == 0) return fail("Cannot open COM port. (" + PortOpenReason(device) + ")");

    TProgressLine progress;
    const TScanResult result = ScanBus(
        handle, *series, *exchange, rates, [&] { return termination.Take() != 0; },
        [&](const TScanProgress& at) {
            progress.Show("scan: " + std::to_string(at.baud) + " baud, ID " + std::to_string(at.id) + " (" +
                          std::to_string(at.tried) + " of " + std::to_string(at.total) + " tried, " +
                          std::to_string(at.found) + " answered)");
        });
    DriverApi.ClosePort(handle);
    progress.Clear();

    for (const std::int32_t rate : result.refused)
        std::fprintf(err, "dbserver: port %s does not take %d baud; not tried\n", options.port.c_str(),
                     static_cast<int>(rate));
    std::fputs((options.json ? FindsJson(*series, result.finds) : FindLines(*series, result.finds)).c_str(), out);
    std::fflush(out);
    if (result.stopped) return fail("scan interrupted; the servos above answered so far", kScanInterrupted);
    if (result.finds.empty()) {
        return fail("no servo answered on " + options.port + " at " +
                    (result.tried.empty() ? std::string("any rate") : RatesText(result.tried) + " baud") + " (IDs " +
                    std::to_string(series->idStart) + " to " + std::to_string(series->idEnd) + " tried at each)");
    }
    if (!options.writeTarget) return 0;

    const std::int32_t baud = TargetRateOf(result.finds);
    for (const TScanFind& find : result.finds) {
        if (find.baud != baud)
            std::fprintf(err, "dbserver: servo %d answered at %d baud, not at %d: not in the target file\n", find.id,
                         static_cast<int>(find.baud), static_cast<int>(baud));
    }
    if (std::string why =
            WriteScanTarget(targetPath, ScanTargetText(*series, options.port, baud, result.finds), options.force);
        !why.empty())
        return fail(why);
    // A stored baud text (57143 on a first start) wins over the file's rate.
    std::fprintf(err,
                 "dbserver: wrote %s for the servos at %d baud on %s; run the server with --baud %d, or store that "
                 "rate, as a rate stored in the settings wins over the file's\n",
                 targetPath.string().c_str(), static_cast<int>(baud), options.port.c_str(), static_cast<int>(baud));
    return 0;
}
