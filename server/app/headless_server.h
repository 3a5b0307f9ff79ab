#pragma once
// dbserver without a window: the controller's start-up, target change,
// port open and (when asked) motion start, then a main loop that drains
// the threads' log, follows device changes and waits for SIGINT or SIGTERM,
// then the shutdown. The log goes to a stream, one line per log line.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbserver/memmap.h"
#include "port_list.h"
#include "signals.h"

struct THeadlessOptions {
    std::string blockName = DBS_MEMMAP_NAME;
    // The settings file, target files and log files; empty: the program's
    // folder.
    std::filesystem::path dataFolder;
    // What the command line chose for this run; the stored values otherwise.
    std::optional<int> target;        // index into kTargetSeries
    std::optional<std::string> port;  // a port entry's name, or a device path
    std::optional<std::string> baud;  // the baud/endpoint text
    bool start = false;               // start motion once the port is open
    // The exchange pace for this run; each within its range.
    std::optional<std::int32_t> cycleMs;
    std::optional<std::int32_t> goalsPerCycle;
    // A port whose device went is opened again (and motion started again,
    // with `start`) when the device is back; false: the run waits for a
    // signal.
    bool reopen = true;
    // Every driver call traced into this file; empty: none.
    std::filesystem::path traceFile;
};

// The exit code of a run that could not do its job; a run ended by a
// signal exits 0.
inline constexpr int kHeadlessFailed = 1;

// The series that `text` names: its selector text (ASCII letters in any
// case) or its index.
std::optional<int> TargetIndexOf(std::string_view text);

// The entry that `nameOrPath` stands for: the entry of that name, else (for
// a text that spells a device path, platform::DevicePathOfPortText) the
// entry whose device path is that path or leads to the same device file,
// as /dev/serial/by-id/... leads to /dev/ttyUSB0.
// (A run takes the path of a terminal that no entry leads to as it is.)
std::optional<std::string> PortEntryOf(const std::vector<TPortEntry>& entries, std::string_view nameOrPath);

// What a port text stands for: the entry it names or whose device it leads
// to, else the path of a terminal that no entry leads to.
struct TPortChoice {
    std::string entry;     // the entry's name; an unlisted terminal's is the text
    std::string unlisted;  // the unlisted terminal's device path; empty for an entry
};
std::optional<TPortChoice> PortChoiceOf(const std::vector<TPortEntry>& entries, const std::string& text);

// dbserver --list-ports: the entries the window's port list shows, with
// their descriptions, one a line or (json) as a JSON array; the exit code.
int ListPorts(bool json, std::FILE* out = stdout);

// Runs the server until SIGINT or SIGTERM comes through `termination`, with
// the log on `out` and the errors that end the run on `err`; the exit code.
// A driver that cannot be loaded, a target file that cannot be read, a port
// that is not listed or cannot be opened end the run at once, in the
// normal shutdown order. A port that loses its device later is closed, and
// opened again when the device is back under the same name or path.
int RunHeadless(const THeadlessOptions& options, platform::TTerminationSignals& termination, std::FILE* out = stdout,
                std::FILE* err = stderr);
