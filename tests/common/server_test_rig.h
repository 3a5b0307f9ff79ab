#pragma once
// What the tests of the server's controller share: a private block name,
// settings file, program folder and runtime folder; a port list that the
// test fills; the log as lines; and the stand-in driver's record.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "common/virtual_ports.h"
#include "common/block_names.h"
#include "common/listed_ports.h"
#include "common/memory_log_box.h"
#include "device_table.h"
#include "driver_api.h"
#include "ini_file.h"
#include "plain_server_view.h"
#include "server_core.h"
#include "stand_in_access.h"
#include "sys_log_core.h"

// Waits for `done`, giving up after a deadline meant for a loaded machine.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The log's lines, each without the CR it ends with.
class TLogLinesRecord {
public:
    explicit TLogLinesRecord(const std::filesystem::path& folder)
        : log(TInitalLogData{"sharemem.ini", "LOG", 100000, false}, &box, nullptr, folder) {}

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (std::string line : box.lines) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
        }
        return lines;
    }
    // Lines added since `from` lines.
    std::vector<std::string> LinesFrom(std::size_t from) const {
        auto lines = Lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())));
        return lines;
    }
    std::size_t Count() const { return box.lines.size(); }
    bool Has(const std::string& line) const {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TMemoryLogBox box;
    TSysLogCore log;
};

// The device table as a test sets it, back to empty afterwards.
class TDeviceTableGuard {
public:
    TDeviceTableGuard() { DeviceTable = TDeviceTable(); }
    ~TDeviceTableGuard() { DeviceTable = TDeviceTable(); }
    TDeviceTableGuard(const TDeviceTableGuard&) = delete;
    TDeviceTableGuard& operator=(const TDeviceTableGuard&) = delete;

    static void SetServo(int slot, int id, int minpos = 0, int centerpos = 512, int maxpos = 1023, double gain = 3.41) {
        const auto i = static_cast<std::size_t>(slot);
        DeviceTable.ids[i] = id;
        DeviceTable.minpos[i] = minpos;
        DeviceTable.centerpos[i] = centerpos;
        DeviceTable.maxpos[i] = maxpos;
        DeviceTable.ConversionGainOfAngle[i] = gain;
    }
};

// Index of a series in the target selector.
enum TSeriesIndex { kRobotis = 0, kFutaba = 1, kKondo = 2, kB3m = 3, kSimulation = 4 };

// The settings file of a test, written before the server starts.
inline void WriteSettings(const std::filesystem::path& file, const std::string& text) { WriteFile(file, text); }

inline std::string Setting(const std::filesystem::path& file, const char* section, const char* key) {
    return TIniFile(file).ReadString(section, key, "<absent>");
}

// What a test of the controller without target files holds: a private
// block, runtime folder and settings file, the log as lines, a port list
// the test fills, and the controller once started. Shut down in order at
// the end.
class TServerCoreRig {
public:
    ~TServerCoreRig() {
        if (core) core->FormClose();
    }

    // Start-up on the settings file; `blockName` empty: the private block.
    void StartCore(const std::string& blockName = {}) {
        TServerOptions options;
        options.blockName = blockName.empty() ? block.name : blockName;
        options.settingsFile = settings;
        options.clock = clock;
        core = std::make_unique<TServerCore>(record.log, view, nullptr, options);
        core->FormCreate();
    }

    TPrivateRuntimeDir runtime;
    TBlockNameGuard block;
    TTempDir folder;
    TDeviceTableGuard table;
    std::filesystem::path settings = folder / "Dbserver.ini";
    TLogLinesRecord record{folder.Path()};
    TListedPorts ports;
    TPlainServerView view{ports};
    TExchangeClock* clock = &SteadyExchangeClock();
    std::unique_ptr<TServerCore> core;
};
