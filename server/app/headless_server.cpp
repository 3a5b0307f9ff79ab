#include "headless_server.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>

#include "console_log.h"
#include "device_apis.h"
#include "device_change.h"
#include "device_node.h"
#include "driver_api.h"
#include "first_start.h"
#include "plain_server_view.h"
#include "port_list_text.h"
#include "port_reopen.h"
#include "program_path.h"
#include "server_config.h"
#include "service_manager.h"
#include "service_status.h"
#include "startup_watch.h"
#include "target_series.h"
#include "value_text.h"

namespace {

using TClock = std::chrono::steady_clock;

// The window's status timer (Timer2): the threads' log is drained this often.
constexpr std::chrono::milliseconds kStatusInterval = kStatusTickInterval;

// By the paths the links lead to: std::filesystem::equivalent refuses two
// device files, and device files are what is compared here.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    const auto x = std::filesystem::canonical(a, error);
    if (error) return false;
    const auto y = std::filesystem::canonical(b, error);
    return !error && x == y;
}

// An error box's text for a run without a window: the reason in brackets.
std::string WithReason(std::string_view text, const std::string& reason) {
    std::string line(text);
    if (!reason.empty()) line += " (" + reason + ")";
    return line;
}

// The one place where a run without a window takes up a port whose device
// went: when `portText` (the run's choice, by name or path) leads to a
// terminal again, the port opens again and, with `start`, motion starts
// again. A failed open waits a pause before the next try.
void ReopenWhenBack(TServerCore& core, TPlainServerView& view, TLog& log, TPortReopen& reopen,
                    const std::string& portText, bool start) {
    view.RefreshPortList();
    const auto entries = view.PortEntries();
    const auto choice = PortChoiceOf(entries, portText);
    const int index = choice ? FindPortEntry(entries, choice->entry) : -1;
    // An unlisted terminal keeps its entry while it is away.
    if (index < 0 || !platform::IsTerminalDevice(DevicePathOf(entries[static_cast<std::size_t>(index)]))) return;
    view.SelectPortEntry(index);
    if (!core.ActionPortOpen()) {
        const auto pause = std::chrono::duration_cast<std::chrono::seconds>(reopen.Failed(TClock::now()));
        log.DoPrintf("[Device] %s Open failed; next try in %d s\r\n", choice->entry.c_str(),
                     static_cast<int>(pause.count()));
        return;
    }
    reopen.Opened();
    log.DoPrintf("[Device] %s Open again\r\n", choice->entry.c_str());
    if (!start) return;
    core.ActionMotionStart();
    log.DoPrintf("[Device] %s Start again\r\n", choice->entry.c_str());
}

}  // namespace

std::optional<int> TargetIndexOf(std::string_view text) {
    // As a target file's ifname is: ASCII letters in any case.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto same = [&lower](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [&lower](char x, char y) { return lower(x) == lower(y); });
    };
    for (std::size_t i = 0; i < kTargetSeries.size(); ++i)
        if (same(kTargetSeries[i].text, text)) return static_cast<int>(i);
    int index = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (index < 0 || static_cast<std::size_t>(index) >= kTargetSeries.size()) return std::nullopt;
    return index;
}

std::optional<std::string> PortEntryOf(const std::vector<TPortEntry>& entries, std::string_view nameOrPath) {
    if (FindPortEntry(entries, nameOrPath) >= 0) return std::string(nameOrPath);
    const std::string devicePath = platform::DevicePathOfPortText(std::string(nameOrPath));
    if (devicePath.empty()) return std::nullopt;
    const std::filesystem::path path(devicePath);
    for (const TPortEntry& entry : entries) {
        if (entry.name == kNetworkEntry) continue;
        const std::string device = DevicePathOf(entry);
        if (device == devicePath || SameFile(device, path)) return entry.name;
    }
    return std::nullopt;
}

std::optional<TPortChoice> PortChoiceOf(const std::vector<TPortEntry>& entries, const std::string& text) {
    if (auto listed = PortEntryOf(entries, text)) return TPortChoice{*listed, {}};
    const std::string path = platform::DevicePathOfPortText(text);
    if (!path.empty() && platform::IsTerminalDevice(path)) return TPortChoice{text, path};
    return std::nullopt;
}

int ListPorts(bool json, std::FILE* out) {
    const TDeviceApisUse deviceApis;
    TSystemPortSource ports;
    const auto entries = ListPortEntries(ports);
    std::vector<platform::TSerialDevice> devices = platform::VirtualPorts();
    if (const platform::TDeviceDatabase* database = DeviceApis()) {
        for (auto& device : database->SerialDevices()) devices.push_back(std::move(device));
    }
    std::fputs((json ? PortListJson(entries, devices) : PortListLines(entries, devices)).c_str(), out);
    return std::fflush(out) == 0 ? 0 : kHeadlessFailed;
}

int RunHeadless(const THeadlessOptions& options, platform::TTerminationSignals& termination, std::FILE* out,
                std::FILE* err) {
    // A reader of the log that goes away must not end the server.
    platform::IgnoreBrokenPipe();
    // The main loop takes the signals only once start-up is over.
    platform::TStartupWatch startup(termination, "dbserver");
    const std::filesystem::path folder = options.dataFolder.empty() ? platform::ProgramFolder() : options.dataFolder;

    bool failed = false;
    const auto fail = [&](const std::string& message) {
        std::fprintf(err, "dbserver: %s\n", message.c_str());
        std::fflush(err);
        failed = true;
    };

    const TDeviceApisUse deviceApis;
    TSystemPortSource ports;
    TPlainServerView view(ports);
    TServerOptions server;
    server.blockName = options.blockName;
    server.settingsFile = folder / DefaultIniFileName(platform::ProgramFileName());
    server.overrides.targetIndex = options.target;
    server.overrides.baud = options.baud;
    server.traceFile = options.traceFile;
    server.pace = {options.cycleMs, options.goalsPerCycle};
    // A file that is there but no terminal (/dev/null) is told as such.
    std::error_code noFile;
    const bool portIsFile = options.port && !platform::DevicePathOfPortText(*options.port).empty() &&
                            std::filesystem::exists(platform::DevicePathOfPortText(*options.port), noFile);
    // The device path of --port when no entry leads to it.
    std::string unlistedPath;
    if (options.port) {
        // A path is looked up before start-up, which selects by name. A text
        // that names no entry stays as it is: start-up then cannot select
        // it, and the check below ends the run.
        const auto choice = PortChoiceOf(ListPortEntries(ports), *options.port);
        // A terminal the system does not list (a pseudo-terminal, an adapter
        // the device database does not know) goes by its path.
        if (choice && !choice->unlisted.empty()) view.AddUnlistedPort({choice->entry, {}, choice->unlisted});
        if (choice) unlistedPath = choice->unlisted;
        server.overrides.port = choice ? choice->entry : *options.port;
    }

    TConsoleLog log(TInitalLogData{"sharemem.ini", "LOG", 1000, false}, out, folder);
    TServerConfigLoader loader(folder);
    TServerCore core(log, view, &loader, server);

    // The run's port as chosen, by name or path: what a reopen looks for.
    std::string portText = options.port.value_or(std::string());
    // The error boxes a window would show end the run, with their reasons.
    const TTargetChange target = core.FormCreate();
    if (target.driver == TDriverBind::NotLoaded || target.driver == TDriverBind::LacksEntry) {
        fail(WithReason(kCannotLoadDll, target.driverFailure));
    }
    if (target.config.status == TTargetLoadStatus::FileMissing) {
        fail(WithReason(kCannotLoadXmlFile,
                        !target.config.detail.empty() ? target.config.detail : target.config.path.string()));
    }
    // A new user's first start: the way to a series that can run.
    if (WantsFirstStartHint(target))
        fail(FirstStartHint(view.TargetIndex(), folder, TChooser::Option, DriverInstalled));
    if (!core.SettingsRefusal().empty()) fail("settings not used: " + core.SettingsRefusal());
    if (!core.TraceProblem().empty()) fail(core.TraceProblem());
    // A robot asked to go faster must not go on at another pace unnoticed.
    if (!core.PaceRefusal().empty()) fail(core.PaceRefusal());
    // Without the block no client reaches the servos.
    if (!failed && !core.Block().IsAvailable()) fail(core.Block().Problem());
    const std::string& ifname = target.config.ifname;
    if (!options.port && SelectedPortName(view).empty() && !ifname.empty()) {
        // No port from the command line or the settings: the target file's,
        // which start-up looked up by name; a path counts as one of --port.
        if (const auto choice = PortChoiceOf(view.PortEntries(), ifname)) {
            if (!choice->unlisted.empty()) {
                view.AddUnlistedPort({choice->entry, {}, choice->unlisted});
                view.RefreshPortList();
            }
            view.SelectPortEntry(FindPortEntry(view.PortEntries(), choice->entry));
            // The file's path stays the choice: the name it leads to today
            // may be another device's after the next plugging.
            core.KeepStoredPort();
            portText = ifname;
        }
    }
    // After the device database was bound, which it watches.
    std::optional<platform::TDeviceEventSource> events(std::in_place, DeviceApis());
    // A port whose device went is opened again when it comes back, unless
    // the run keeps waiting for a signal; a network endpoint has no device.
    TPortReopen reopen;
    const auto lost = [&] {
        if (options.reopen && !portText.empty()) reopen.Lost(TClock::now());
    };
    bool devicesChanged = false;
    TDeadlineTimer rebuild(
        kPortRebuildDelay, [] { return TClock::now(); },
        [&] {
            // One-shot, as the window's Timer1.
            rebuild.Stop();
            if (core.DeviceChangeTimer()) lost();
            devicesChanged = true;
        });

    // At start-up a target file that does not parse is only logged, and a
    // run without a window must not go on with half a robot.
    if (!failed && target.config.status == TTargetLoadStatus::Failed) {
        fail(WithReason(target.config.message, target.config.path.string()));
    }
    if (!failed && view.TargetIndex() < 0) fail("no target series is chosen (--target)");
    if (!failed && options.port && SelectedPortName(view) != *server.overrides.port) {
        fail("no port \"" + *options.port + "\" is listed" + (portIsFile ? ", and it is no terminal" : ""));
    }
    // Neither the stored port nor the target file's: the stored one is named.
    if (!failed && SelectedPortName(view).empty() && !core.UnlistedStoredPort().empty()) {
        fail("no port \"" + ExcerptOf(core.UnlistedStoredPort()) + "\" is listed (the port stored in " +
             server.settingsFile.string() +
             (ifname.empty() ? std::string() : "; nor is the target file's ifname \"" + ExcerptOf(ifname) + "\"") +
             "; --port chooses another)");
    }
    if (!failed && SelectedPortName(view).empty()) {
        fail("no port chosen: give --port or set ifname in " + target.config.path.string() +
             (ifname.empty() ? std::string()
                             : " (its ifname \"" + ExcerptOf(ifname) + "\" is not listed, nor a terminal's path)"));
    }
    // Before the open, which would only say that it failed.
    if (!failed && SelectedPortName(view) != kNetworkEntry && !core.BaudTextIsRate()) {
        fail("the baud rate \"" + ExcerptOf(view.BaudText()) + "\" is no rate: a positive number of bits per second (" +
             (options.baud ? std::string("--baud") : "BAUD in " + server.settingsFile.string()) + ")");
    }
    if (!failed) {
        if (const TPortOpen open = core.ActionPortOpen(); !open) {
            if (open.status == TPortOpenStatus::NoSharedBlock) fail(kNoSharedBlock);
            // A COM name that no device has (Windows) is no port that is there.
            if (!unlistedPath.empty() && platform::CheckDeviceNode(unlistedPath).error == ENOENT) {
                fail("no port \"" + *options.port + "\" is listed");
            } else {
                fail("Cannot open COM port. (" + SelectedPortName(view) + ", \"" + ExcerptOf(view.BaudText()) + "\")");
                if (!core.PortOpenFailure().empty()) fail(core.PortOpenFailure());
            }
        }
    }
    if (!failed && options.start) core.ActionMotionStart();
    // Else the port is the one the settings or the target file named.
    if (portText.empty()) portText = SelectedPortName(view);
    if (portText == kNetworkEntry) portText.clear();
    TServiceStatus service(platform::NotifyServiceManager);
    if (!failed) service.Ready(core);

    startup.End();
    auto nextTick = TClock::now() + kStatusInterval;
    while (!failed) {
        std::vector<int> descriptors{termination.Descriptor()};
        const std::vector<int> deviceDescriptors = events->Descriptors();
        descriptors.insert(descriptors.end(), deviceDescriptors.begin(), deviceDescriptors.end());
        TClock::duration wait = std::max(TClock::duration::zero(), nextTick - TClock::now());
        if (const auto due = rebuild.Remaining()) wait = std::min(wait, *due);
        const std::vector<bool> readable =
            platform::WaitReadable(descriptors, std::chrono::ceil<std::chrono::milliseconds>(wait));

        if (readable[0] && termination.Take() != 0) break;
        if (std::any_of(readable.begin() + 1, readable.end(), [](bool r) { return r; })) {
            for (const platform::TDeviceEvent event : events->ReadEvents()) WmDevChange(rebuild, event);
        }
        rebuild.Poll();
        const auto now = TClock::now();
        if (now >= nextTick) {
            core.DrainThreadLog();
            if (core.StatusTick()) lost();
            // A block replaced under the run: a service starts again on the new one.
            if (!core.Block().IsAvailable()) fail(core.Block().Problem());
            nextTick = std::max(nextTick + kStatusInterval, now);
        }
        if (!failed && reopen.Due(TClock::now(), devicesChanged)) {
            ReopenWhenBack(core, view, log, reopen, portText, options.start);
        }
        devicesChanged = false;
        service.Update(core);
    }

    if (!failed) service.Stopping();

    if (failed) core.KeepStoredSettings();
    core.SaveOnCloseQuery(std::nullopt);
    // Its watch of the device database goes before the database does.
    events.reset();
    core.FormClose();
    if (!core.SaveRefusal().empty()) {
        std::fprintf(err, "dbserver: %s\n", core.SaveRefusal().c_str());
        std::fflush(err);
    }
    return failed ? kHeadlessFailed : 0;
}
