#pragma once
// dbserver --scan: the servos on a port, found through the series' driver
// with the same loader, port lookup and data folder as a run; printed one
// a line or as JSON, and on request written as the series' target file.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "signals.h"

struct TScanOptions {
    int target = 0;    // index into kTargetSeries
    std::string port;  // an entry's name or a terminal's path
    // The rates to try, in order; empty: the series' own and the target
    // file's.
    std::vector<std::int32_t> rates;
    // Where the target file is read (for its rate) and written.
    std::filesystem::path dataFolder;
    bool json = false;
    bool writeTarget = false;
    bool force = false;  // --write-target replaces a file that is there
};

// Exit codes besides 0 (a servo answered) and 1 (none did, or the scan
// could not be made).
inline constexpr int kScanWrongCommandLine = 2;
inline constexpr int kScanInterrupted = 130;

// A --baud text of the scan: one rate or several, comma-separated, each a
// positive decimal integer. Adds them to `rates`; false (and nothing added)
// when the text is not such a list.
bool AddScanRates(const std::string& text, std::vector<std::int32_t>& rates);

// Runs the scan; its results go to `out`, errors, notes and the progress
// (on a terminal only) to `err`. SIGINT, SIGTERM or SIGHUP end it between
// two pings, with what was found so far.
int RunScan(const TScanOptions& options, platform::TTerminationSignals& termination, std::FILE* out = stdout,
            std::FILE* err = stderr);
