#include "server_core.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "block_fields.h"
#include "device_apis.h"
#include "device_table.h"
#include "driver_api.h"
#include "exchange_thread.h"
#include "pace_settings.h"
#include "port_open_reason.h"
#include "stored_port.h"
#include "target_series.h"
#include "value_text.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A decimal 32-bit integer with an optional sign; blanks around it are
// allowed, anything else is not.
std::optional<std::int32_t> DecimalValue(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> SplitAtColons(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) return parts;
        text.remove_prefix(colon + 1);
    }
}

const TTargetSeries* SeriesAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= kTargetSeries.size()) return nullptr;
    return &kTargetSeries[static_cast<std::size_t>(index)];
}

}  // namespace

TRgb LampColour(TLamp lamp) {
    switch (lamp) {
    case TLamp::Green:
        return {0, 128, 0};
    case TLamp::Lime:
        return {0, 255, 0};
    case TLamp::Maroon:
        return {128, 0, 0};
    case TLamp::Red:
        break;
    }
    return {255, 0, 0};
}

TServerCore::TServerCore(TLog& log, TServerView& view, TTargetLoader* loader, TServerOptions options)
    : log_(log),
      view_(view),
      loader_(loader),
      clock_(*options.clock),
      trace_(options.traceFile.empty() ? nullptr : std::make_unique<TDriverTrace>(options.traceFile)),
      overrides_(std::move(options.overrides)),
      paceOverrides_(options.pace),
      block_(log, options.blockName),
      status_(log, options.blockName) {
    if (options.settingsFile.empty()) {
        ini_.Loaded();
    } else {
        ini_.SetFileName(options.settingsFile.string());
    }
}

TServerCore::~TServerCore() {
    if (closed_) return;
    // Threads first, then the port they use, then the library it lives in.
    MyThreadCyclic.reset();
    MyThreadPoll.reset();
    if (portOpen_ && DriverApi.ClosePort != nullptr) DriverApi.ClosePort(devid_);
    status_.Release();
    block_.Release();
    UnloadDriver();
    if (devicesBound_) ReleaseDeviceApis();
}

TTargetChange TServerCore::FormCreate() {
    OldPortNum_.clear();
    // Without the device database the list shows the virtual ports only.
    devicesBound_ = BindDeviceApis();
    const TExchangePace described;
    pace_.cycleMs = ReadPaceValue(kCycleMsItem, paceOverrides_.cycleMs, TExchangePace::kCycleMsMin,
                                  TExchangePace::kCycleMsMax, CycleMsRule(), described.cycleMs);
    pace_.goalsPerCycle = ReadPaceValue(kGoalsPerCycleItem, paceOverrides_.goalsPerCycle, TExchangePace::kGoalsMin,
                                        TExchangePace::kGoalsMax, GoalsPerCycleRule(), described.goalsPerCycle);
    // The described 6 at the described pace.
    SystemLimitNum = pace_.goalsPerCycle - 1;
    block_.CreateAndMap();
    if (block_.IsAvailable()) status_.CreateAndMap();
    view_.RefreshPortList();
    log_.DoPrintf("FormCreate> I am %dbit\r\n", static_cast<int>(sizeof(void*) * 8));
    block_.LogOffsets();
    view_.ComboPortNumChange();
    log_.DoPrintf(" system limit num=%d\r\n", SystemLimitNum);
    if (!pace_.Described()) log_.DoPrintf(" cycle %d ms, %d goals per cycle\r\n", pace_.cycleMs, pace_.goalsPerCycle);
    if (trace_) {
        if (trace_->IsOpen()) {
            log_.DoPrintf("FormCreate> every driver call is traced to %s\r\n", trace_->Path().string().c_str());
        } else {
            log_.DoPrintf("FormCreate> %s\r\n", trace_->Error().c_str());
        }
    }
    settingsRefusal_ = ini_.WhyRefused();
    if (!settingsRefusal_.empty()) {
        log_.DoPrintf("FormCreate> settings not used: %s\r\n", settingsRefusal_.c_str());
        saveSettings_ = false;
    }
    TTargetChange target = RestoreSettings();
    TellStatus();
    return target;
}

TTargetChange TServerCore::RestoreSettings() {
    // Each step on its own: one that fails leaves the others to run.
    TTargetChange target;
    try {
        const int index = overrides_.targetIndex ? *overrides_.targetIndex : ini_.ReadInt("TARGET", "INDEX", 0);
        view_.SetTargetIndex(SeriesAt(index) != nullptr ? index : -1);
        // No handler runs at start-up with a port open, so this is never refused.
        target = ComboBox1Change();
    } catch (...) {
        // Swallowed: the target stays as far as the change got.
    }
    try {
        // With no saved port, what the target file chose stands unless the
        // system has a first port of its own to offer.
        const std::string saved = ini_.ReadStr("SYS", "COM", "");
        const std::string stored = saved.empty() ? platform::DefaultStoredPort() : saved;
        const std::string port = overrides_.port  ? *overrides_.port
                                 : stored.empty() ? std::string()
                                                  : platform::PortEntryOfStored(stored);
        const int index = port.empty() ? -1 : ::FindPortEntry(view_.PortEntries(), port);
        if (index >= 0) view_.SelectPortEntry(index);
        if (index < 0 && !overrides_.port && !saved.empty()) unlistedStoredPort_ = port;
    } catch (...) {
        // Swallowed: the port selection stays as the target file left it.
    }
    try {
        view_.SetBaudText(overrides_.baud ? *overrides_.baud : ini_.ReadStr("SYS", "BAUD", kDefaultBaud));
    } catch (...) {
        // Swallowed: the baud text stays as the target file left it.
    }
    started_ = true;
    return target;
}

std::int32_t TServerCore::ReadPaceValue(std::string_view item, const std::optional<std::int32_t>& own, std::int32_t low,
                                        std::int32_t high, const std::string& rule, std::int32_t fallback) {
    if (own) return *own;
    // A file that others could change is not read at all.
    if (!ini_.WhyRefused().empty()) return fallback;
    std::string text;
    try {
        text = ini_.ReadStr("SYS", item, "");
    } catch (...) {
        return fallback;
    }
    if (text.empty()) return fallback;
    if (const auto value = PaceValue(text, low, high)) return *value;
    const std::string refusal = "SYS " + std::string(item) + " \"" + text + "\" in the settings file refused: " + rule +
                                "; " + std::to_string(fallback) + " is used";
    log_.DoPrintf("FormCreate> %s\r\n", refusal.c_str());
    view_.ShowErrorBox(refusal);
    paceRefusal_ = paceRefusal_.empty() ? refusal : paceRefusal_ + "; " + refusal;
    return fallback;
}

TWinPos TServerCore::RestoreWindowPos(TWinPos current) const {
    try {
        ini_.ReadWinPos("FORM", "POS", current);
    } catch (...) {
        // Swallowed: the window stays where it is.
    }
    return current;
}

void TServerCore::SaveOnCloseQuery(const std::optional<std::pair<TWinPos, TWinSize>>& window) {
    if (!saveSettings_) return;
    try {
        if (window) {
            ini_.WriteWinPos("FORM", "POS", window->first);
            ini_.WriteWinSize("FORM", "POS", window->second);
        }
        if (!overrides_.targetIndex) ini_.WriteInt("TARGET", "INDEX", view_.TargetIndex());
    } catch (...) {
        // Swallowed: the stored position and target stay as they were.
    }
}

void TServerCore::FormClose() {
    if (closed_) return;
    ActionMotionStop();
    // Also a port whose device no longer answers: its handle is still the
    // driver's to release, and the library is about to go.
    if (portOpen_ || IsPortActive()) ActionPortClose();
    status_.Release();
    block_.Release();
    UnloadDriver();
    if (devicesBound_) ReleaseDeviceApis();
    devicesBound_ = false;
    if (!saveSettings_) {
        closed_ = true;
        return;
    }
    try {
        const std::string port = SelectedPortName(view_);
        if (!overrides_.port && !keepStoredPort_ && !port.empty() && port != kNetworkEntry)
            ini_.WriteStr("SYS", "COM", platform::StoredPortOf(port));
    } catch (...) {
        // Swallowed: the stored port stays as it was.
    }
    try {
        const std::string baud = view_.BaudText();
        if (!overrides_.baud && !baud.empty()) ini_.WriteStr("SYS", "BAUD", baud);
    } catch (...) {
        // Swallowed: the stored baud text stays as it was.
    }
    // Said once, for all the values that were not kept.
    if (std::string refusal = ini_.TakeWriteRefusal(); !refusal.empty()) {
        saveRefusal_ = "settings not saved: " + refusal;
        log_.DoPrintf("FormClose> %s\r\n", saveRefusal_.c_str());
    }
    closed_ = true;
}

TTargetChange TServerCore::ComboBox1Change() {
    TTargetChange change;
    // The driver and the device table change only while no thread uses them.
    if (State() != TState::Closed) return change;
    change.accepted = true;
    UnloadDriver();
    log_.DoPrintf("TargetChange> Load Device DLL\r\n");
    if (const TTargetSeries* series = SeriesAt(view_.TargetIndex())) {
        const bool bound = BindDriver(series->base, series->prefix);
        if (trace_ && trace_->IsOpen() && IsDriverBound()) trace_->Wrap(DriverApi);
        if (!bound) {
            log_.DoPrintf("......failure\r\n");
            if (!IsDriverBound()) log_.DoPrintf(" %s\r\n", DriverApi.hModule.Error().c_str());
            // A library that loaded is bound as far as its entry points go.
            change.driver = IsDriverBound() ? TDriverBind::LacksEntry : TDriverBind::NotLoaded;
            change.driverFailure = IsDriverBound() ? DriverFileName(DriverApi.DriverBaseName) + " lacks an entry point"
                                                   : DriverApi.hModule.Error();
            view_.ShowErrorBox(kCannotLoadDll);
        } else {
            change.driver = TDriverBind::Bound;
            if (series->networkPort) {
                view_.SetBaudText(std::string(kDefaultSimulatorEndpoint));
                view_.SelectPortEntry(::FindPortEntry(view_.PortEntries(), kNetworkEntry));
            }
        }
    }
    // Also after a failed bind: the loader goes by the remembered base name.
    change.config = LoadConfig(started_);
    return change;
}

TTargetLoadResult TServerCore::LoadConfig(bool userStarted) {
    if (State() != TState::Closed) return {};
    const TTargetLoadResult result =
        loader_ != nullptr ? loader_->Load(DriverApi.DriverBaseName, view_, log_) : TTargetLoadResult{};
    switch (result.status) {
    case TTargetLoadStatus::FileMissing:
        // The fixed text, then where the file is looked for: the data folder
        // is not always beside the program.
        if (!result.detail.empty()) {
            view_.ShowErrorBox(result.message + "\n\n" + result.detail + ".");
        } else if (!result.path.empty()) {
            view_.ShowErrorBox(result.message + "\n\nThe target file is expected at " + result.path.string() + ".");
        } else {
            view_.ShowErrorBox(result.message);
        }
        break;
    case TTargetLoadStatus::Failed:
        if (userStarted) {
            view_.ShowErrorBox(result.message);
        } else {
            log_.DoPrintf("TargetChange> %s\r\n", result.message.c_str());
        }
        break;
    case TTargetLoadStatus::NoFile:
    case TTargetLoadStatus::Loaded:
        break;
    }
    return result;
}

TPortOpen TServerCore::ActionPortOpen() {
    if (State() != TState::Closed) return {TPortOpenStatus::Refused};
    log_.DoPrintf(">ActionPortOpen ......executed\r\n");
    devid_ = 0;
    // No thread may ever run against a missing block: without one the port
    // stays closed.
    if (!block_.ResetOnPortOpen()) {
        view_.ShowErrorBox(kNoSharedBlock);
        PortOpenFailed();
        return {TPortOpenStatus::NoSharedBlock};
    }

    std::optional<TPortEntry> entry;
    try {
        const int index = view_.SelectedPortIndex();
        const auto entries = view_.PortEntries();
        if (index >= 0 && static_cast<std::size_t>(index) < entries.size())
            entry = entries[static_cast<std::size_t>(index)];
    } catch (...) {
        log_.DoPrintf(">ActionPortOpen !!EXCEPTION!!\r\n");
        entry.reset();
    }

    openFailure_.clear();
    std::string refused;  // the device path the driver did not open
    if (entry) {
        try {
            std::string name;
            if (entry->name != kNetworkEntry) {
                PortNum_ = entry->name;
                const auto baud = DecimalValue(view_.BaudText());
                if (!baud || *baud <= 0) throw std::invalid_argument("baud rate is not a positive integer");
                COMUserBaudrate_ = *baud;
                clock_.Sleep(static_cast<int>(kSerialOpenWait.count()));
                name = entry->path.empty() ? "/dev/" + entry->name : entry->path;
            } else if (IsNetworkDriver(DriverApi.DriverBaseName)) {
                const std::string endpoint = view_.BaudText();
                const auto parts = SplitAtColons(endpoint);
                if (parts.size() == 2) {
                    name = std::string(parts[0]);
                    COMUserBaudrate_ = DecimalValue(parts[1]).value_or(0);
                }
            }
            // Only a library that did load has an OpenPort to call.
            if (DriverApi.OpenPort != nullptr) {
                status_.ForgetExchanges();
                devid_ = DriverApi.OpenPort(name.c_str(), COMUserBaudrate_);
                if (devid_ != 0) openPath_ = name;
                log_.DoPrintf("DX_OpenPort(\"%s\",%d)=%d\r\n", name.c_str(), COMUserBaudrate_,
                              static_cast<int>(devid_));
                if (devid_ == 0 && entry->name != kNetworkEntry) refused = name;
            }
        } catch (...) {
            // No log line of its own: the failure path below says it.
            devid_ = 0;
        }
    }

    if (devid_ == 0) {
        // The rate, not the device, is the cause then.
        if (entry && entry->name != kNetworkEntry && !BaudTextIsRate()) {
            PortOpenFailed();
            openFailure_ = "the baud rate \"" + ExcerptOf(view_.BaudText()) +
                           "\" is no rate: a positive number of bits per second";
            log_.DoPrintf(" %s\r\n", openFailure_.c_str());
        } else {
            PortOpenFailed(refused);
        }
        return {TPortOpenStatus::NotOpened};
    }
    portOpen_ = true;
    openEntry_ = entry->name;
    OldPortNum_ = PortNum_;
    TellStatus();
    return {TPortOpenStatus::Opened};
}

bool TServerCore::BaudTextIsRate() const {
    const auto baud = DecimalValue(view_.BaudText());
    return baud && *baud > 0;
}

void TServerCore::PortOpenFailed(const std::string& device) {
    ActionPortClose();
    log_.DoPrintf(" Cannot open COM port.\r\n");
    // The driver tells no more than that it failed.
    openFailure_ = device.empty() ? std::string() : PortOpenReason(device);
    if (!openFailure_.empty()) log_.DoPrintf(" %s\r\n", openFailure_.c_str());
}

void TServerCore::ActionPortClose() {
    // Never close a port under a running thread.
    if (MyThreadCyclic || MyThreadPoll) ActionMotionStop();
    log_.DoPrintf(">ActionPortClose ......executed\r\n");
    try {
        if (DriverApi.ClosePort != nullptr) DriverApi.ClosePort(devid_);
    } catch (...) {
        log_.DoPrintf(">ActionPortClose !!EXCEPTION!!\r\n");
    }
    portOpen_ = false;
    block_.ResetOnPortClose();
    TellStatus();
}

void TServerCore::ActionPortCloseButton() {
    ActionMotionStop();
    ActionPortClose();
}

bool TServerCore::IsPortActive() const {
    try {
        if (devid_ == 0 || !IsDriverBound() || DriverApi.Active == nullptr) return false;
        return DriverApi.Active(devid_) != 0;
    } catch (...) {
        // A driver that throws here has no active port.
        return false;
    }
}

void TServerCore::ActionMotionStart() {
    log_.DoPrintf(">ActionMotionStart ......executed\r\n");
    // Motion needs an open port and a block to exchange with.
    if (!portOpen_ || !block_.IsAvailable()) return;
    if (!block_.IsShared()) {
        log_.DoPrintf(">ActionMotionStart shared memory %s is not shared with clients now\r\n", block_.Name().c_str());
        return;
    }
    if (!MyThreadCyclic) {
        status_.MotionStarting();
        MyThreadCyclic = std::make_unique<TMyThreadCyclic>(kMotionDelay, devid_, block_.MyPMemMap, logQueue_, clock_,
                                                           &status_, pace_);
        if (!MyThreadPoll) {
            MyThreadPoll = std::make_unique<TMyThreadPoll>(kMotionDelay, devid_, block_.MyPMemMap, logQueue_, clock_,
                                                           &status_, pace_);
            motionStartEnabled_ = false;
        }
    }
    // A thread left over from before: Start ends with both stopped.
    if (motionStartEnabled_) ActionMotionStop();
    TellStatus();
}

void TServerCore::ActionMotionStop() {
    // The cyclic thread first, while the poll thread still runs.
    if (MyThreadCyclic) {
        MyThreadCyclic->Terminate();
        MyThreadCyclic->WaitFor();
        MyThreadCyclic.reset();
    }
    if (MyThreadPoll) {
        MyThreadPoll->Terminate();
        MyThreadPoll->WaitFor();
        MyThreadPoll.reset();
    }
    motionStartEnabled_ = true;
    DrainThreadLog();
    TellStatus();
}

std::optional<std::string> TServerCore::StatusTick() {
    std::optional<std::string> lost;
    // Asked once a tick: each question is a call into the driver and the line.
    const bool active = IsPortActive();
    if (portOpen_ && !active) {
        lost = CloseLostPort();
        // The device is most likely gone from the list too.
        try {
            view_.RefreshPortList();
        } catch (...) {
            // Swallowed: the list keeps what it has.
        }
    }
    if (blinkCounter_ % 10 == 0) blinkCounter_ = 0;
    if (!MyThreadCyclic || !MyThreadPoll || !active) {
        runningLamp_ = TLamp::Green;
    } else if (blinkCounter_ == 0) {
        runningLamp_ = runningLamp_ == TLamp::Green ? TLamp::Lime : TLamp::Green;
    }
    switch (block_.KeepWhole()) {
    case TSharedBlock::TLook::SharingLost:
        ActionMotionStop();
        break;
    case TSharedBlock::TLook::Replaced:
        // As when the device goes: nothing drives servos that no client reaches.
        ActionMotionStop();
        if (portOpen_) ActionPortClose();
        status_.Release();
        block_.Release();
        break;
    case TSharedBlock::TLook::Fine:
    case TSharedBlock::TLook::SharedAgain:
        break;
    }
    if (block_.IsAvailable()) {
        bool alarm = false;
        for (int i = 0; i < block::kServos && !alarm; ++i) alarm = block::LoadAlarm(block_.MyPMemMap, i) != 0;
        alarmLamp_ = alarm ? TLamp::Red : TLamp::Maroon;
    }
    ++blinkCounter_;
    TellStatus();
    return lost;
}

std::optional<std::string> TServerCore::DeviceChangeTimer() {
    try {
        view_.RefreshPortList();
        if (portOpen_ && SelectedPortName(view_) == kNetworkEntry) return std::nullopt;
        const auto entries = view_.PortEntries();
        if (portOpen_ && !::IsOpenPortListed(entries, PortNum_)) return CloseLostPort();
        if (!OldPortNum_.empty()) {
            OldPortNum_ = PortNum_;
            const int index = ::FindPortEntry(entries, PortNum_);
            if (index >= 0) view_.SelectPortEntry(index);
        }
    } catch (...) {
        // Swallowed: the list and the open port stay as they are.
    }
    return std::nullopt;
}

void TServerCore::TellStatus() {
    if (!status_.IsAvailable()) return;
    const TTargetSeries* series = SeriesAt(view_.TargetIndex());
    status_.SetIdentity(series != nullptr ? series->text : std::string_view(), DriverApi.DriverBaseName,
                        portOpen_ ? std::string_view(openPath_) : std::string_view(), portOpen_ ? COMUserBaudrate_ : 0);
    status_.Tick(portOpen_, MyThreadCyclic != nullptr && MyThreadPoll != nullptr,
                 static_cast<std::uint32_t>(std::chrono::microseconds(kStatusTickInterval).count()));
}

std::string TServerCore::CloseLostPort() {
    ActionMotionStop();
    ActionPortClose();
    std::string text = "[Device] " + openEntry_ + " Close";
    log_.DoPrintf("%s\r\n", text.c_str());
    return text;
}

TServerCore::TState TServerCore::State() const {
    if (!portOpen_) return TState::Closed;
    return motionStartEnabled_ ? TState::Open : TState::Running;
}
