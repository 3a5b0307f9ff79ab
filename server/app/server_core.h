#pragma once
// The server's controller: everything the main window's handlers do, without
// a window. It owns the block, the exchange threads and the settings; it
// binds the driver, loads the target configuration and opens and closes the
// port, in the order and with the log lines the window shows. The window
// (and a run without one) reads its controls, calls in here, and sets its
// controls from what comes back.
//
// One thread calls it: the main thread (the window's event loop, or the
// loop of a run without a window). The exchange threads never call in; they
// hand their log texts over through ThreadLog(), which the main thread
// drains.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cyclic_thread.h"
#include "driver_trace.h"
#include "dbserver/driver.h"
#include "exchange_clock.h"
#include "exchange_pace.h"
#include "ini_gt.h"
#include "log.h"
#include "log_queue.h"
#include "poll_thread.h"
#include "server_view.h"
#include "shared_block.h"
#include "status_record.h"

inline constexpr const char* kCannotLoadDll = "Cannot load DLL.";
inline constexpr const char* kNoSharedBlock = "The shared memory block is not available.";
// A serial port is opened this long after it was chosen.
inline constexpr std::chrono::milliseconds kSerialOpenWait{300};
inline constexpr int kMotionDelay = 1;
// The status timer's period: the lamps, the look at the block, and the
// heartbeat of the status record.
inline constexpr std::chrono::milliseconds kStatusTickInterval{100};

// What a first start finds in the baud field.
inline constexpr std::string_view kDefaultBaud = "57143";

// The configuration loading of a target change, seen from the controller.
enum class TTargetLoadStatus {
    NoFile,       // the series has no target file
    FileMissing,  // message: the text of the error box
    Loaded,
    Failed,  // message: why; what was read before the stop stays
};

struct TTargetLoadResult {
    TTargetLoadStatus status = TTargetLoadStatus::NoFile;
    std::string message;
    std::string detail;          // with FileMissing: why, when known
    std::filesystem::path path;  // the target file's
    std::string ifname;          // the file's port text; empty when none
};

// How a target change bound the series' driver.
enum class TDriverBind {
    NoSeries,  // no series is chosen: no driver is bound
    Bound,
    NotLoaded,   // "Cannot load DLL.": the library did not load
    LacksEntry,  // "Cannot load DLL.": it lacks an entry point
};

// What a target change did. The error boxes are shown already; a run
// without a window reports from here why it cannot go on.
struct TTargetChange {
    bool accepted = false;  // false: refused, a port is open
    TDriverBind driver = TDriverBind::NoSeries;
    std::string driverFailure;  // why the driver did not bind, when known
    TTargetLoadResult config;   // the loading of the target file that followed
    explicit operator bool() const { return accepted; }
};

// How Port Open ended.
enum class TPortOpenStatus {
    Opened,
    Refused,        // a port is open already
    NoSharedBlock,  // the box kNoSharedBlock is shown; the port stays closed
    NotOpened,      // the driver handed out no port (or there was none to open)
};

struct TPortOpen {
    TPortOpenStatus status = TPortOpenStatus::NotOpened;
    // Read as "the port is open" where that is all a caller asks.
    operator bool() const { return status == TPortOpenStatus::Opened; }  // NOLINT(google-explicit-constructor)
};

class TTargetLoader {
public:
    virtual ~TTargetLoader() = default;
    // Loads the target file of `driverBaseName` into the device table, the
    // view's port selection and baud field, logging every value.
    virtual TTargetLoadResult Load(std::string_view driverBaseName, TServerView& view, TLog& log) = 0;
};

// Values of one run that stand in for the stored ones (a command line's
// choice): start-up takes them in place of the settings, and they are
// never written back, so the next run finds the settings as they were.
struct TSettingOverrides {
    std::optional<int> targetIndex;
    std::optional<std::string> port;  // a port entry's name
    std::optional<std::string> baud;  // the baud/endpoint text
};

// The exchange pace of one run, in place of the settings file's; each
// within its range (pace_settings.h).
struct TPaceOverrides {
    std::optional<std::int32_t> cycleMs;
    std::optional<std::int32_t> goalsPerCycle;
};

struct TServerOptions {
    std::string blockName = DBS_MEMMAP_NAME;
    // Empty: beside the program, named after it.
    std::filesystem::path settingsFile;
    TSettingOverrides overrides;
    // Every driver call of the run is traced into this file; empty: none.
    std::filesystem::path traceFile;
    TPaceOverrides pace;
    // The pause before a serial port is opened, and the exchange threads'
    // time; tests give a clock of their own.
    TExchangeClock* clock = &SteadyExchangeClock();
};

// Lamp colours of the status display.
enum class TLamp { Green, Lime, Maroon, Red };

struct TRgb {
    int r, g, b;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};
TRgb LampColour(TLamp lamp);

class TServerCore {
public:
    // Connection and motion, as the controls show them.
    enum class TState {
        Closed,   // no port open
        Open,     // port open, motion stopped
        Running,  // port open, both threads made
    };

    // `loader` may be null (no target files: nothing is loaded). The log,
    // view and loader must outlive the controller.
    TServerCore(TLog& log, TServerView& view, TTargetLoader* loader, TServerOptions options = {});
    // Ends the threads if Shutdown did not; nothing is logged or saved.
    ~TServerCore();
    TServerCore(const TServerCore&) = delete;
    TServerCore& operator=(const TServerCore&) = delete;

    // Start-up: device database, block, port list, offsets, then the last
    // target, port and baud text from the settings. What the target change
    // of the restored target did (not accepted when it failed on the way).
    TTargetChange FormCreate();
    // The window's saved position; `current` where none is saved.
    TWinPos RestoreWindowPos(TWinPos current) const;
    // When closing is requested: window position and size (when there is a
    // window) and the target index, unless it was overridden.
    void SaveOnCloseQuery(const std::optional<std::pair<TWinPos, TWinSize>>& window);
    // Shutdown: stops motion, closes the port, releases the block, the
    // driver and the device database, saves the port and the baud text
    // (those that were not overridden).
    // Nothing may be logged through the controller afterwards.
    void FormClose();
    // Why start-up did not take the settings file (others could change it,
    // it could not be read); empty when it did. Such a file is never saved
    // over: what the run would save was not read from it.
    const std::string& SettingsRefusal() const { return settingsRefusal_; }
    // The port the settings named at start-up when no entry had that name
    // (and none was given for the run); empty otherwise.
    const std::string& UnlistedStoredPort() const { return unlistedStoredPort_; }
    // Whether the baud field holds a rate that a serial port's open can
    // take: a positive whole number of bits per second.
    bool BaudTextIsRate() const;
    // The exchange pace that start-up took, and why it refused a value of
    // the settings file (the default stands for it then); empty when none.
    const TExchangePace& Pace() const { return pace_; }
    const std::string& PaceRefusal() const { return paceRefusal_; }
    // Why the settings could not be saved at close; empty when they were.
    const std::string& SaveRefusal() const { return saveRefusal_; }
    // A run that failed at start-up: the closing saves nothing, as no user
    // chose anything in it.
    void KeepStoredSettings() { saveSettings_ = false; }
    // The port selected now is this run's alone (chosen by a path): the
    // closing leaves the stored one as it is.
    void KeepStoredPort() { keepStoredPort_ = true; }

    // Target change: unbinds, binds the selected series' driver, loads its
    // configuration. Refused while a port is open.
    TTargetChange ComboBox1Change();
    // The configuration loading alone; `userStarted` shows a failure to the
    // user, at start-up it goes to the log. NoFile while a port is open.
    TTargetLoadResult LoadConfig(bool userStarted);

    // Port Open: Opened when the driver handed out a port. On failure the
    // port is closed again. Refused while a port is open.
    TPortOpen ActionPortOpen();
    // Why the last Port Open failed, as logged after " Cannot open COM
    // port.": the device path and the system's reason. Empty when it did
    // not fail, or failed before a device was tried.
    const std::string& PortOpenFailure() const { return openFailure_; }
    // Port Close; stops motion first if it runs.
    void ActionPortClose();
    // The port button while open: Motion Stop, then Port Close.
    void ActionPortCloseButton();
    bool IsPortActive() const;

    void ActionMotionStart();
    void ActionMotionStop();
    bool MotionStartEnabled() const { return motionStartEnabled_; }

    // The status timer: the Running and Alarm lamps. An open port that its
    // driver reports inactive has lost its device, also when no device
    // change was noticed (a simulator killed, its link left behind): motion
    // stops and the port closes; the status text to show then. The block is
    // looked at too: motion stops while clients cannot reach it, and a
    // block whose name leads elsewhere now ends motion and the port.
    std::optional<std::string> StatusTick();
    TLamp RunningLamp() const { return runningLamp_; }
    TLamp AlarmLamp() const { return alarmLamp_; }

    // The device-change timer: rebuilds the port list and, when the open
    // serial port's device has gone, stops motion and closes the port; the
    // status text to show then ("[Device] <name> Close", also logged).
    std::optional<std::string> DeviceChangeTimer();

    // Writes the texts the threads handed over to the log; how many.
    int DrainThreadLog() { return logQueue_.Drain(log_); }
    TLogQueue& ThreadLog() { return logQueue_; }

    TState State() const;
    const TSharedBlock& Block() const { return block_; }
    const TServerStatus& Status() const { return status_; }
    // Why the trace file asked for cannot be written; empty when it can or
    // none was asked for.
    std::string TraceProblem() const { return trace_ && !trace_->IsOpen() ? trace_->Error() : std::string(); }
    TIniGT& IniGT1() { return ini_; }

    // The port that Port Open used last (its entry name), and that of the
    // last successful open (empty before one).
    const std::string& PortNum() const { return PortNum_; }
    const std::string& OldPortNum() const { return OldPortNum_; }
    TDrvHandle devid() const { return devid_; }
    std::int32_t COMUserBaudrate() const { return COMUserBaudrate_; }

private:
    TTargetChange RestoreSettings();
    // One value of the pace: the run's own, else the settings file's
    // within its range, else `fallback`.
    std::int32_t ReadPaceValue(std::string_view item, const std::optional<std::int32_t>& own, std::int32_t low,
                               std::int32_t high, const std::string& rule, std::int32_t fallback);
    // `device`: the path the driver did not open; empty when none was tried.
    void PortOpenFailed(const std::string& device = {});
    // Device loss: Motion Stop, Port Close; "[Device] <entry> Close",
    // logged as well, so a saved log says why the port closed.
    std::string CloseLostPort();
    // The status record's heartbeat and what it says of the port and motion.
    void TellStatus();

    TLog& log_;
    TServerView& view_;
    TTargetLoader* loader_;
    TExchangeClock& clock_;
    // Before everything that calls the driver: it outlives their last call.
    std::unique_ptr<TDriverTrace> trace_;
    TIniGT ini_;
    TSettingOverrides overrides_;
    TPaceOverrides paceOverrides_;
    TSharedBlock block_;
    TServerStatus status_;
    bool devicesBound_ = false;
    bool started_ = false;  // start-up has restored the settings
    bool closed_ = false;
    bool saveSettings_ = true;
    bool keepStoredPort_ = false;
    std::string settingsRefusal_;
    std::string unlistedStoredPort_;
    TExchangePace pace_;
    std::string paceRefusal_;
    std::string saveRefusal_;

    std::string OldPortNum_;
    std::string PortNum_;
    TDrvHandle devid_ = 0;
    std::int32_t COMUserBaudrate_ = 0;
    bool portOpen_ = false;
    std::string openEntry_;  // the entry the open port was opened on
    std::string openPath_;   // and the device path (or host) it was opened with
    std::string openFailure_;

    bool motionStartEnabled_ = true;
    int blinkCounter_ = 0;
    TLamp runningLamp_ = TLamp::Green;
    TLamp alarmLamp_ = TLamp::Maroon;

    // Declared after the block and before the threads: the threads end
    // first, and the queue they hand texts to outlives them.
    TLogQueue logQueue_;
    std::unique_ptr<TMyThreadCyclic> MyThreadCyclic;
    std::unique_ptr<TMyThreadPoll> MyThreadPoll;
};
