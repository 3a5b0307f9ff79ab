// dbserver: owns the shared memory block and keeps it and the servos in
// step through the driver of the chosen target series; with a window, or
// headless (--headless) for a robot without a display.

#include <cstdint>
#include <cstdio>
#include <limits>

#include "command_line.h"
#include "data_folder.h"
#include "device_node.h"
#include "exchange_pace.h"
#include "headless_server.h"
#include "one_copy_lock.h"
#include "pace_settings.h"
#include "program_path.h"
#include "scan_command.h"
#include "signals.h"
#include "single_instance.h"
#include "target_series.h"
#include "timer_resolution.h"
#include "window_run.h"

namespace {

std::string SeriesList() {
    std::string text;
    for (std::size_t i = 0; i < kTargetSeries.size(); ++i)
        text += "\n  " + std::to_string(i) + "  " + std::string(kTargetSeries[i].text);
    return text;
}

// What the driver's open takes.
constexpr long long kLargestBaud = std::numeric_limits<std::int32_t>::max();

// A rate in bits per second, or the HOST:PORT of a network series.
std::string BaudProblem(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    const bool endpoint =
        colon != std::string::npos && colon > 0 && WholeNumberOf(std::string_view(text).substr(colon + 1), 1, 65535);
    if (endpoint || WholeNumberOf(text, 1, kLargestBaud)) return {};
    return "a positive number of bits per second, or HOST:PORT for a network series, not \"" + text + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread leaves the signals to
    // the main loop.
    platform::TTerminationSignals termination;

    CLI::App app{BuildHasWindow()
                     ? "dbserver: the shared memory block of the servo bus, and the window that drives it"
                     : "dbserver: the shared memory block of the servo bus (this build has no window: --headless)"};
    app.set_version_flag("--version", "dbserver " DBSERVER_VERSION);
    app.footer("Target series (--target takes the text, in any case, or the index):" + SeriesList());
    THeadlessOptions headless;
    bool runHeadless = false;
    std::string target;
    app.add_option("--block-name", headless.blockName, "name of the shared memory block")
        ->type_name("NAME")
        ->capture_default_str();
    std::string dataDir;
    app.add_option("--data-dir", dataDir,
                   std::string("folder of the settings, the target files and the log files (default: the program's "
                               "folder in a build or a copied program folder that can be written, else ") +
                       platform::UserDataFolderText() + ")")
        ->type_name("DIR");
    auto* headlessFlag =
        app.add_flag("--headless", runHeadless,
                     std::string("no window: log to standard output, end on ") + platform::TerminationEventsText());
    const CLI::Validator series(
        [](std::string& text) {
            return TargetIndexOf(text) ? std::string()
                                       : "no target series \"" + text + "\"; the series:" + SeriesList();
        },
        "");
    auto* targetOption = app.add_option("--target", target, "headless and --scan: target series for this run")
                             ->type_name("TEXT|INDEX")
                             ->check(series);
    auto* portOption = app.add_option("--port", headless.port,
                                      std::string("headless and --scan: port for this run, an entry's name or ") +
                                          platform::PortPathText() +
                                          " (default: the stored one when it is listed, else the target file's ifname)")
                           ->type_name("NAME|PATH");
    std::vector<std::string> bauds;
    auto* baudOption = app.add_option("--baud", bauds,
                                      "headless: baud rate (or host:port) for this run; --scan: a rate to try, "
                                      "given as often as needed or comma-separated")
                           ->type_name("RATE");
    app.add_flag("--start", headless.start, "headless: start motion once the port is open")->needs(headlessFlag);
    const auto paceCheck = [](std::int32_t low, std::int32_t high, std::string rule) {
        return CLI::Validator([=](std::string& text) { return PaceValue(text, low, high) ? std::string() : rule; }, "");
    };
    app.add_option("--cycle-ms", headless.cycleMs,
                   "headless: the cyclic thread's pause, 1 to 5 ms (default: SYS CYCLE_MS of the settings, else 5)")
        ->type_name("MS")
        ->check(paceCheck(TExchangePace::kCycleMsMin, TExchangePace::kCycleMsMax, CycleMsRule()))
        ->needs(headlessFlag);
    app.add_option("--goals-per-cycle", headless.goalsPerCycle,
                   "headless: the most goals one write carries, 1 to 30 (default: SYS GOALS_PER_CYCLE of the "
                   "settings, else 7; the Dynamixel series one fewer)")
        ->type_name("N")
        ->check(paceCheck(TExchangePace::kGoalsMin, TExchangePace::kGoalsMax, GoalsPerCycleRule()))
        ->needs(headlessFlag);
    bool noReopen = false;
    app.add_flag("--no-reopen", noReopen,
                 "headless: when the port's device goes, keep the port closed until a signal ends the run "
                 "(default: open it again, and start motion again with --start, when the device is back)")
        ->needs(headlessFlag);
    app.add_option("--trace", headless.traceFile,
                   "write every driver call of the run to FILE: time, thread, call, arguments, result, status "
                   "word and duration (with or without a window)")
        ->type_name("FILE");
    bool listPorts = false;
    bool json = false;
    auto* listFlag = app.add_flag("--list-ports", listPorts, "list the ports with their descriptions, one a line");
    TScanOptions scan;
    bool runScan = false;
    auto* scanFlag = app.add_flag("--scan", runScan,
                                  "find the servos on --port of the --target series: every ID at each --baud "
                                  "(default: the rates the series' servos ship with and the target file's), one a "
                                  "line; no window, and no block");
    app.add_flag("--write-target", scan.writeTarget,
                 "--scan: write the series' target file in the data folder for the servos found")
        ->needs(scanFlag);
    app.add_flag("--force", scan.force, "--scan --write-target: replace a target file that is there")->needs(scanFlag);
    auto* jsonFlag = app.add_flag("--json", json, "--list-ports or --scan as a JSON array of objects");
    listFlag->excludes(headlessFlag);
    scanFlag->excludes(headlessFlag)->excludes(listFlag);
    // What is not ours is Qt's (-platform, -display, ...); headless has no Qt.
    app.allow_extras();
    if (const auto ended = ParseCommandLine(app, argc, argv)) return *ended;
    // Headless, a scan or only a look at the ports: nothing is Qt's.
    const auto notOurs = runHeadless || runScan || listPorts ? app.remaining() : NotWindowOptions(app.remaining());
    if (!notOurs.empty()) return UsageError(app, NotExpectedText(notOurs));
    const auto wrong = [&app](const std::string& message) { return UsageError(app, message); };
    for (const CLI::Option* option : {targetOption, portOption, baudOption}) {
        if (*option && !runHeadless && !runScan) return wrong(option->get_name() + " needs --headless or --scan");
    }
    if (*jsonFlag && !listPorts && !runScan) return wrong("--json needs --list-ports or --scan");
    if (runHeadless && bauds.size() > 1) return wrong("--headless takes one --baud");
    if (runHeadless && !bauds.empty()) {
        if (const std::string problem = BaudProblem(bauds.front()); !problem.empty())
            return wrong("--baud: " + problem);
        headless.baud = bauds.front();
    }
    if (*targetOption) headless.target = TargetIndexOf(target);
    headless.reopen = !noReopen;
    // Only a look at the ports: no window, and no claim on the program file.
    if (listPorts) return ListPorts(json);

    const platform::TDataFolderChoice data = platform::DataFolder(dataDir);
    if (!data.problem.empty()) {
        std::fprintf(stderr, "dbserver: %s\n", data.problem.c_str());
        return kExitFailed;
    }
    headless.dataFolder = data.folder;

    // A look at the bus: no block, so no claim on the one copy either; a
    // port that a server holds is refused by the scan itself.
    if (runScan) {
        if (!headless.target || !headless.port) return wrong("--scan needs --target and --port");
        for (const std::string& text : bauds) {
            if (!AddScanRates(text, scan.rates))
                return wrong("--baud \"" + text + "\": a positive number of bits per second, or several with commas");
        }
        scan.target = *headless.target;
        scan.port = *headless.port;
        scan.dataFolder = data.folder;
        scan.json = json;
        return RunScan(scan, termination);
    }

    // Held until the process ends.
    const TOneCopyLock lock = OneCopyLockOf(headless.blockName, platform::ProgramFileName().string());
    const platform::TSingleInstance instance(lock.name, lock.guard);
    if (instance.State() == platform::TSingleInstance::TState::Failed) {
        std::fprintf(stderr, "dbserver: %s\n", instance.Problem().c_str());
        return kExitFailed;
    }
    // For the exchange threads' waits, as long as the server runs.
    const platform::TimerResolution timerResolution;
    if (!runHeadless)
        return RunWindow(argc, argv, {headless.blockName, data.folder, headless.traceFile}, termination, instance);
    if (instance.State() == platform::TSingleInstance::TState::AlreadyRunning) {
        std::fprintf(stderr, "dbserver: another copy of %s runs already\n", lock.what.c_str());
        return kHeadlessFailed;
    }
    return RunHeadless(headless, termination);
}
