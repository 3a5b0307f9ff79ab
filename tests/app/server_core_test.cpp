// The controller behind the main window, driven without a window: start-up,
// settings, target change, port open and close, motion, status lamps,
// device loss and shutdown, against the stand-in drivers.

#include <gmock/gmock.h>

#include "block_fields.h"
#include "common/server_test_rig.h"
#include "shared_memory.h"
#include "target_series.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsSupersetOf;
using TState = TServerCore::TState;

const std::string kBits = "FormCreate> I am " + std::to_string(sizeof(void*) * 8) + "bit";

class ServerCore : public testing::Test, protected TServerCoreRig {
protected:
    ServerCore() { ports.SetNames({"ttyUSB0", "ttyS0"}); }

    void Start(const std::string& blockName = {}) { StartCore(blockName); }

    // The stand-in of the bound driver, its record cleared.
    TStandInControl StandIn() {
        auto control = TStandInControl::OfBoundDriver();
        EXPECT_TRUE(control.IsComplete());
        return control;
    }

    void Select(const std::string& port, const std::string& baud) {
        view.SelectPortEntry(::FindPortEntry(view.PortEntries(), port));
        view.SetBaudText(baud);
    }

    // Opens ttyUSB0 at 115200 on the petrel stand-in.
    void StartOpen() {
        WriteSettings(settings, "[TARGET]\nINDEX=0\n[SYS]\nCOM=ttyUSB0\nBAUD=115200\n");
        Start();
        ASSERT_TRUE(core->ActionPortOpen());
        ASSERT_EQ(core->State(), TState::Open);
    }

    // Start, and both threads have said so.
    void StartMotion() {
        core->ActionMotionStart();
        ASSERT_TRUE(WaitUntil([&] {
            core->DrainThreadLog();
            return record.Has(">TMyThreadCyclic ......executed") && record.Has(">TMyThreadPoll ......executed");
        }));
    }

    PMemMap Map() const { return core->Block().MyPMemMap; }
};

TEST_F(ServerCore, StartUpLogsEachStepAndAFirstStartTakesTheDefaults) {
    Start();
    EXPECT_THAT(
        record.Lines(),
        ElementsAre("FormCreate> Create FileMapping......success", "FormCreate>  sizeof(PMemMap)=524288", kBits,
                    " alarm offset addr=00000000", " wangle offset addr=00000200", " angaccel offset addr=00000A00",
                    " rangle offset addr=00001200", " rtorque offset addr=00001A00",
                    " elapsedtime offset addr=00002208", " interlock offset addr=00002210", " cal offset addr=00002310",
                    " gain offset addr=00002470", " system limit num=6", "TargetChange> Load Device DLL"));
    EXPECT_EQ(SystemLimitNum, 6);
    EXPECT_EQ(view.TargetIndex(), kRobotis);
    EXPECT_EQ(DriverApi.DriverBaseName, "petrel");
    EXPECT_TRUE(IsDriverBound());
    // ttyS0 is listed, and is nearly always there: often a board's console.
    EXPECT_EQ(view.SelectedPortIndex(), -1);
    EXPECT_EQ(view.BaudText(), "57143");
    EXPECT_TRUE(view.ErrorBoxes().empty());
    EXPECT_EQ(core->State(), TState::Closed);
    EXPECT_EQ(core->OldPortNum(), "");
}

TEST_F(ServerCore, FirstStartWithoutTheDefaultPortSelectsNone) {
    ports.SetNames({"ttyUSB0"});
    Start();
    EXPECT_EQ(view.SelectedPortIndex(), -1);
}

TEST_F(ServerCore, AnExistingBlockIsUsedAndReported) {
    const auto held = platform::CreateOrOpenSharedMemory(block.name, DBS_MEMMAP_SIZE);
    ASSERT_GE(held.handle, 0);
    Start();
    const auto lines = record.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], testing::MatchesRegex("FormCreate> Create FileMapping\\.\\.\\.\\.\\.\\.already exists "
                                                "\\[[0-9]+\\]\\.\\.\\.\\.\\.\\.success"));
    platform::CloseSharedMemory(held.handle);
}

TEST_F(ServerCore, RestoresTargetPortAndBaudText) {
    WriteSettings(settings, "[TARGET]\nINDEX=1\n[SYS]\nCOM=ttyUSB0\nBAUD=1000000\n");
    Start();
    EXPECT_EQ(view.TargetIndex(), kFutaba);
    EXPECT_EQ(DriverApi.DriverBaseName, "heron");
    EXPECT_EQ(StandIn().Series(), std::string("heron"));
    EXPECT_EQ(SelectedPortName(view), "ttyUSB0");
    EXPECT_EQ(view.BaudText(), "1000000");
}

TEST_F(ServerCore, StoredIndexOutOfRangeSelectsAndBindsNothing) {
    for (const char* index : {"5", "-1", "x"}) {
        SCOPED_TRACE(index);
        WriteSettings(settings, std::string("[TARGET]\nINDEX=") + index + "\n[SYS]\nCOM=ttyNOPE\n");
        UnloadDriver();
        DriverApi.DriverBaseName.clear();
        Start();
        const bool number = std::string(index) != "x";
        EXPECT_EQ(view.TargetIndex(), number ? -1 : kRobotis);
        EXPECT_EQ(IsDriverBound(), !number);
        EXPECT_TRUE(view.ErrorBoxes().empty());
        // A stored port that is not present leaves the selection alone.
        EXPECT_EQ(view.SelectedPortIndex(), -1);
        core->FormClose();
        core.reset();
    }
}

struct TSaveCase {
    const char* what;
    const char* port;  // selected at close; "" for none
    const char* baud;
    const char* com;    // "SYS"/"COM" afterwards
    const char* saved;  // "SYS"/"BAUD" afterwards
};

TEST_F(ServerCore, SavesPortAndBaudTextAtCloseOnlyWhenThereIsOne) {
    const TSaveCase cases[] = {
        {"serial port", "ttyUSB0", "115200", "ttyUSB0", "115200"},
        {"network keeps the port", "NETWORK", "localhost:11101", "ttyS0", "localhost:11101"},
        {"empty field keeps the baud", "ttyUSB0", "", "ttyUSB0", "9600"},
        {"no selection keeps the port", "", "57600", "ttyS0", "57600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(settings, "[FORM]\nPOS.X=5\n[TARGET]\nINDEX=3\n[SYS]\nCOM=ttyS0\nBAUD=9600\n");
        Start();
        Select(c.port, c.baud);
        view.SetTargetIndex(c.port[0] == '\0' ? -1 : kSimulation);
        core->SaveOnCloseQuery(std::pair{TWinPos{120, 130}, TWinSize{490, 128}});
        core->FormClose();
        core.reset();
        EXPECT_EQ(Setting(settings, "SYS", "COM"), c.com);
        EXPECT_EQ(Setting(settings, "SYS", "BAUD"), c.saved);
        EXPECT_EQ(Setting(settings, "TARGET", "INDEX"), c.port[0] == '\0' ? "-1" : "4");
        EXPECT_EQ(Setting(settings, "FORM", "POS.X"), "120");
        EXPECT_EQ(Setting(settings, "FORM", "POS.YSize"), "128");
    }
    // Read back as the next start takes it.
    Start();
    const TWinPos pos = core->RestoreWindowPos({0, 0});
    EXPECT_EQ(pos.X, 120);
    EXPECT_EQ(pos.Y, 130);
}

struct TOverrideCase {
    const char* what;
    TSettingOverrides overrides;
    // What the run starts with.
    int index;
    const char* port;
    const char* baud;
    // INDEX, COM and BAUD after the close.
    const char* savedIndex;
    const char* savedCom;
    const char* savedBaud;
};

TEST_F(ServerCore, OverridesStandInForTheStoredValuesAndAreNeverSaved) {
    const TOverrideCase cases[] = {
        {"all three", {kFutaba, "ttyUSB0", "115200"}, kFutaba, "ttyUSB0", "115200", "3", "ttyS0", "9600"},
        {"the target alone", {kRobotis, {}, {}}, kRobotis, "ttyS0", "9600", "3", "ttyUSB0", "57600"},
        {"the baud alone", {{}, {}, "1000000"}, kB3m, "ttyS0", "1000000", "4", "ttyUSB0", "9600"},
        // Start-up selects by name; the stored port is not taken instead.
        {"a port not listed", {{}, "ttyNOPE", {}}, kB3m, "", "9600", "4", "ttyS0", "57600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(settings, "# kept\n[TARGET]\nINDEX=3\n[SYS]\nCOM=ttyS0\nBAUD=9600\n");
        TServerOptions options;
        options.blockName = block.name;
        options.settingsFile = settings;
        options.overrides = c.overrides;
        view.SelectPortEntry(-1);  // as a new run's view
        core = std::make_unique<TServerCore>(record.log, view, nullptr, options);
        core->FormCreate();
        EXPECT_EQ(view.TargetIndex(), c.index);
        EXPECT_EQ(DriverApi.DriverBaseName, kTargetSeries[static_cast<std::size_t>(c.index)].base);
        EXPECT_EQ(SelectedPortName(view), c.port);
        EXPECT_EQ(view.BaudText(), c.baud);

        // Changed during the run: saved where the run did not override.
        Select("ttyUSB0", "57600");
        view.SetTargetIndex(kSimulation);
        core->SaveOnCloseQuery(std::nullopt);
        core->FormClose();
        core.reset();
        EXPECT_EQ(Setting(settings, "TARGET", "INDEX"), c.savedIndex);
        EXPECT_EQ(Setting(settings, "SYS", "COM"), c.savedCom);
        EXPECT_EQ(Setting(settings, "SYS", "BAUD"), c.savedBaud);
        EXPECT_EQ(ReadFile(settings).rfind("# kept\n", 0), 0u);
    }
}

// The pace from the settings file, unless the run gives its own; a value
// out of range is refused with a box and a log line, and the default
// stands for it.
TEST_F(ServerCore, ThePaceComesFromTheSettingsWithinItsRange) {
    struct TCase {
        const char* what;
        const char* sys;  // lines of [SYS]
        TPaceOverrides own;
        TExchangePace pace;
        std::string refusal;
    } cases[] = {
        {"none", "", {}, {5, 7}, ""},
        {"both", "CYCLE_MS=1\nGOALS_PER_CYCLE=17\n", {}, {1, 17}, ""},
        {"the edges", "CYCLE_MS= 5 \nGOALS_PER_CYCLE=30\n", {}, {5, 30}, ""},
        {"the run's own win", "CYCLE_MS=1\nGOALS_PER_CYCLE=17\n", {2, 1}, {2, 1}, ""},
        {"a pause of 0",
         "CYCLE_MS=0\n",
         {},
         {5, 7},
         "SYS CYCLE_MS \"0\" in the settings file refused: a whole number of milliseconds from 1 to 5; 5 is used"},
        {"a pause of 6 beside a good cap",
         "CYCLE_MS=6\nGOALS_PER_CYCLE=9\n",
         {},
         {5, 9},
         "SYS CYCLE_MS \"6\" in the settings file refused: a whole number of milliseconds from 1 to 5; 5 is used"},
        {"31 goals",
         "GOALS_PER_CYCLE=31\n",
         {},
         {5, 7},
         "SYS GOALS_PER_CYCLE \"31\" in the settings file refused: a whole number of goals from 1 to 30; 7 is used"},
        {"not a number",
         "GOALS_PER_CYCLE=many\n",
         {},
         {5, 7},
         "SYS GOALS_PER_CYCLE \"many\" in the settings file refused: a whole number of goals from 1 to 30; 7 is used"},
        {"a fraction",
         "CYCLE_MS=1.5\n",
         {},
         {5, 7},
         "SYS CYCLE_MS \"1.5\" in the settings file refused: a whole number of milliseconds from 1 to 5; 5 is used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(settings, std::string("[TARGET]\nINDEX=0\n[SYS]\n") + c.sys);
        TServerOptions options;
        options.blockName = block.name;
        options.settingsFile = settings;
        options.pace = c.own;
        const std::size_t boxes = view.ErrorBoxes().size();
        core = std::make_unique<TServerCore>(record.log, view, nullptr, options);
        core->FormCreate();
        EXPECT_EQ(core->Pace(), c.pace);
        EXPECT_EQ(SystemLimitNum, c.pace.goalsPerCycle - 1);
        EXPECT_EQ(core->PaceRefusal(), c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(view.ErrorBoxes().size(), boxes);
        } else {
            ASSERT_EQ(view.ErrorBoxes().size(), boxes + 1);
            EXPECT_EQ(view.ErrorBoxes().back(), c.refusal);
            EXPECT_TRUE(record.Has("FormCreate> " + c.refusal));
        }
        core->FormClose();
        core.reset();
    }
}

TEST_F(ServerCore, WindowPositionDefaultsToWhereTheWindowIs) {
    Start();
    const TWinPos pos = core->RestoreWindowPos({33, 44});
    EXPECT_EQ(pos.X, 33);
    EXPECT_EQ(pos.Y, 44);
}

TEST_F(ServerCore, PortOpenResetsTheBlockAndOpensThePortsDevicePath) {
    WriteSettings(settings, "[SYS]\nCOM=ttyUSB0\nBAUD=57143\n");
    Start();
    block::Store(Map(), block::TDoubleArea::wangle, 3, 12.5);
    block::Store(Map(), block::TDoubleArea::angaccel, 3, 90.0);
    block::StoreTorqueOn(Map(), 3, 1);
    block::StoreAlarm(Map(), 255, 7);
    const auto standIn = StandIn();
    const std::size_t from = record.Count();

    ASSERT_TRUE(core->ActionPortOpen());
    EXPECT_THAT(record.LinesFrom(from),
                ElementsAre(">ActionPortOpen ......executed", "DX_OpenPort(\"/dev/ttyUSB0\",57143)=1"));
    const auto opens = standIn.Calls(STAND_IN_OPEN_PORT);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(opens[0].data), static_cast<std::size_t>(opens[0].size)),
              "/dev/ttyUSB0");
    EXPECT_EQ(opens[0].number, 57143);
    EXPECT_EQ(core->devid(), 1u);
    EXPECT_EQ(core->PortNum(), "ttyUSB0");
    EXPECT_EQ(core->OldPortNum(), "ttyUSB0");
    EXPECT_EQ(core->State(), TState::Open);
    EXPECT_TRUE(core->IsPortActive());
    EXPECT_EQ(block::LoadGain(Map()), 0.01);
    EXPECT_EQ(block::Load(Map(), block::TDoubleArea::wangle, 3), 0.0);
    EXPECT_EQ(block::LoadTorqueOn(Map(), 3), 0);
    EXPECT_EQ(block::LoadAlarm(Map(), 255), 0);
    EXPECT_EQ(block::Load(Map(), block::TDoubleArea::angaccel, 3), 90.0);

    // Open again while open: refused, nothing logged, the port kept.
    const std::size_t open = record.Count();
    EXPECT_FALSE(core->ActionPortOpen());
    EXPECT_EQ(record.Count(), open);
    EXPECT_FALSE(core->ComboBox1Change());

    block::StoreTorqueOn(Map(), 3, 1);
    core->ActionPortCloseButton();
    EXPECT_THAT(record.LinesFrom(open), ElementsAre(">ActionPortClose ......executed"));
    EXPECT_EQ(standIn.Calls(STAND_IN_CLOSE_PORT).at(0).handle, 1u);
    EXPECT_EQ(block::LoadTorqueOn(Map(), 3), 0);
    EXPECT_EQ(core->State(), TState::Closed);
    // The id stays, and the driver tells that its port is closed.
    EXPECT_EQ(core->devid(), 1u);
    EXPECT_FALSE(core->IsPortActive());
}

struct TFailedOpen {
    const char* what;
    const char* port;
    const char* baud;
    bool openFails;
    std::vector<std::string> lines;  // after ">ActionPortOpen ......executed"
    int openCalls;
};

TEST_F(ServerCore, FailedOpensCloseAgainAndSaySo) {
    const std::string closed = ">ActionPortClose ......executed";
    const std::string cannot = " Cannot open COM port.";
    // Devices whose nodes tell why: gone, and there but refusing.
    const std::string gone = (folder / "gone0").string();
    TPseudoTerminal terminal;
    ports.names.push_back({"gone0", gone});
    ports.names.push_back({"pty0", terminal.SlavePath()});
    const std::string pty = terminal.SlavePath();
    const TFailedOpen cases[] = {
        {"no port selected", "", "57143", false, {closed, cannot}, 0},
        {"driver refuses a device that is gone",
         "gone0",
         "57143",
         true,
         {"DX_OpenPort(\"" + gone + "\",57143)=0", closed, cannot, " " + gone + ": No such file or directory"},
         1},
        {"driver refuses a terminal",
         "pty0",
         "57143",
         true,
         {"DX_OpenPort(\"" + pty + "\",57143)=0", closed, cannot,
          " " + pty + ": the device refused the open or its line settings (another program may hold it)"},
         1},
        // Not the device's refusal: no driver is given a rate that is none.
        {"baud that is no rate",
         "pty0",
         "-5",
         false,
         {closed, cannot, " the baud rate \"-5\" is no rate: a positive number of bits per second"},
         0},
        {"baud text not a number",
         "ttyUSB0",
         "localhost:11101",
         false,
         {closed, cannot, " the baud rate \"localhost:11101\" is no rate: a positive number of bits per second"},
         0},
        // Without the simulation driver the endpoint is not taken apart.
        {"network with another driver", "NETWORK", "localhost:11101", false, {"DX_OpenPort(\"\",57143)=1"}, 1},
    };
    Start();
    const auto standIn = StandIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standIn.ClearCalls();
        standIn.SetOpenFails(c.openFails);
        Select(c.port, c.baud);
        const std::size_t from = record.Count();
        const bool opened = core->ActionPortOpen();
        auto lines = record.LinesFrom(from);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), ">ActionPortOpen ......executed");
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.lines);
        // The reason, when there is one, as a run without a window tells it.
        EXPECT_EQ(core->PortOpenFailure(), c.lines.back() != cannot && !opened ? c.lines.back().substr(1) : "");
        EXPECT_EQ(standIn.Calls(STAND_IN_OPEN_PORT).size(), static_cast<std::size_t>(c.openCalls));
        if (opened) {
            core->ActionPortClose();
            continue;
        }
        EXPECT_EQ(core->State(), TState::Closed);
        EXPECT_EQ(core->devid(), 0u);
        // The failure path closes the failed id 0 once more.
        const auto closes = standIn.Calls(STAND_IN_CLOSE_PORT);
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0].handle, 0u);
    }
    // The serial entry was taken before its baud text failed.
    EXPECT_EQ(core->PortNum(), "ttyUSB0");
    // A later open that succeeds leaves no reason behind.
    standIn.SetOpenFails(false);
    Select("ttyUSB0", "57143");
    ASSERT_TRUE(core->ActionPortOpen());
    EXPECT_EQ(core->PortOpenFailure(), "");
}

TEST_F(ServerCore, SimulationTargetOpensTheEndpointOfTheField) {
    WriteSettings(settings, "[TARGET]\nINDEX=4\n");
    Start();
    // The saved baud text wins over the simulation default; with no saved
    // port the network entry stays.
    EXPECT_EQ(view.BaudText(), "57143");
    EXPECT_EQ(SelectedPortName(view), "NETWORK");

    ASSERT_TRUE(core->ComboBox1Change());
    EXPECT_EQ(view.BaudText(), "localhost:11101");
    EXPECT_EQ(SelectedPortName(view), "NETWORK");
    const auto standIn = StandIn();
    EXPECT_EQ(standIn.Series(), std::string("plover"));

    struct TEndpoint {
        const char* text;
        const char* name;
        int number;
    };
    // Without exactly one colon the name is empty and the number the last.
    const TEndpoint endpoints[] = {
        {"localhost:11101", "localhost", 11101},
        {"10.0.0.7:port", "10.0.0.7", 0},
        {"10.0.0.7:2000", "10.0.0.7", 2000},
        {"no-colon", "", 2000},
        {"a:1:2", "", 2000},
    };
    for (const auto& e : endpoints) {
        SCOPED_TRACE(e.text);
        view.SetBaudText(e.text);
        const std::size_t from = record.Count();
        ASSERT_TRUE(core->ActionPortOpen());
        EXPECT_EQ(record.LinesFrom(from).at(1), "DX_OpenPort(\"" + std::string(e.name) + "\"," +
                                                    std::to_string(e.number) + ")=" + std::to_string(core->devid()));
        EXPECT_EQ(core->COMUserBaudrate(), e.number);
        core->ActionPortClose();
    }
    // A network open leaves the serial port it last used as it was.
    EXPECT_EQ(core->PortNum(), "");
}

// Sleeps at once and keeps what it was asked to wait.
class TRecordingClock : public TExchangeClock {
public:
    std::int64_t Frequency() const override { return SteadyExchangeClock().Frequency(); }
    std::int64_t Counter() const override { return SteadyExchangeClock().Counter(); }
    void Sleep(int ms) override { sleeps.push_back(ms); }
    std::vector<int> sleeps;
};

TEST_F(ServerCore, ASerialPortIsOpenedAfterItsWaitOnTheGivenClock) {
    TRecordingClock recording;
    clock = &recording;
    WriteSettings(settings, "[TARGET]\nINDEX=0\n[SYS]\nCOM=ttyUSB0\nBAUD=115200\n");
    Start();
    ASSERT_TRUE(core->ActionPortOpen());
    EXPECT_THAT(recording.sleeps, ElementsAre(300));
    core->ActionPortClose();
    // The network entry is no serial port: no wait.
    recording.sleeps.clear();
    view.SetTargetIndex(kSimulation);
    ASSERT_TRUE(core->ComboBox1Change());
    ASSERT_TRUE(core->ActionPortOpen());
    EXPECT_TRUE(recording.sleeps.empty());
}

TEST_F(ServerCore, StepsSayHowTheyEnded) {
    WriteSettings(settings, "[TARGET]\nINDEX=2\n[SYS]\nCOM=ttyUSB0\nBAUD=115200\n");
    // osprey is not beside these tests: its library does not load.
    Start();
    const TTargetChange kondo = core->ComboBox1Change();
    EXPECT_TRUE(kondo.accepted);
    EXPECT_EQ(kondo.driver, TDriverBind::NotLoaded);
    EXPECT_THAT(kondo.driverFailure, testing::HasSubstr("osprey"));
    EXPECT_EQ(core->ActionPortOpen().status, TPortOpenStatus::NotOpened);

    view.SetTargetIndex(kRobotis);
    const TTargetChange robotis = core->ComboBox1Change();
    EXPECT_EQ(robotis.driver, TDriverBind::Bound);
    EXPECT_TRUE(robotis.driverFailure.empty());
    // Without target files there is nothing to load.
    EXPECT_EQ(robotis.config.status, TTargetLoadStatus::NoFile);
    EXPECT_EQ(core->ActionPortOpen().status, TPortOpenStatus::Opened);
    EXPECT_EQ(core->ActionPortOpen().status, TPortOpenStatus::Refused);
    EXPECT_FALSE(core->ComboBox1Change().accepted);

    view.SetTargetIndex(-1);
    core->ActionPortClose();
    EXPECT_EQ(core->ComboBox1Change().driver, TDriverBind::NoSeries);
}

TEST_F(ServerCore, WithoutBlockThePortNeverOpens) {
    // A name with a second slash is no valid shared memory name.
    Start(block.name + "/missing");
    EXPECT_FALSE(core->Block().IsAvailable());
    EXPECT_EQ(record.Lines().at(0), "FormCreate> Create FileMapping......failure");
    EXPECT_THAT(record.Lines(), IsSupersetOf({" alarm offset addr=00000000", " gain offset addr=00002470"}));
    const auto standIn = StandIn();
    Select("ttyUSB0", "115200");
    const std::size_t from = record.Count();

    EXPECT_FALSE(core->ActionPortOpen());
    EXPECT_THAT(view.ErrorBoxes(), ElementsAre(kNoSharedBlock));
    EXPECT_THAT(record.LinesFrom(from), ElementsAre(">ActionPortOpen ......executed", ">ActionPortClose ......executed",
                                                    " Cannot open COM port."));
    EXPECT_TRUE(standIn.Calls(STAND_IN_OPEN_PORT).empty());
    core->ActionMotionStart();
    EXPECT_EQ(core->State(), TState::Closed);
    EXPECT_TRUE(core->MotionStartEnabled());
    // The Alarm lamp keeps its colour without a block.
    core->StatusTick();
    EXPECT_EQ(core->AlarmLamp(), TLamp::Maroon);
}

TEST_F(ServerCore, StartWithAnOpenPortThenStop) {
    TDeviceTableGuard::SetServo(0, 1);
    StartOpen();
    const std::size_t from = record.Count();
    core->ActionMotionStart();
    EXPECT_EQ(core->State(), TState::Running);
    EXPECT_FALSE(core->MotionStartEnabled());
    EXPECT_TRUE(WaitUntil([&] {
        core->DrainThreadLog();
        return record.LinesFrom(from).size() >= 3;
    }));
    EXPECT_THAT(record.LinesFrom(from),
                ElementsAre(">ActionMotionStart ......executed", ">TMyThreadCyclic ......executed",
                            ">TMyThreadPoll ......executed"));

    // Start while running does nothing but log its call.
    core->ActionMotionStart();
    EXPECT_EQ(core->State(), TState::Running);

    // The poll thread reads servo 1.
    const auto standIn = StandIn();
    EXPECT_TRUE(WaitUntil([&] { return !standIn.Calls(STAND_IN_READ_BLOCK_DATA).empty(); }));

    const std::size_t stop = record.Count();
    core->ActionMotionStop();
    EXPECT_THAT(record.LinesFrom(stop),
                ElementsAre(">TMyThreadCyclic ......terminated", ">TMyThreadPoll ......terminated"));
    EXPECT_EQ(core->State(), TState::Open);
    EXPECT_TRUE(core->MotionStartEnabled());
    // Stop while stopped does nothing.
    const std::size_t again = record.Count();
    core->ActionMotionStop();
    EXPECT_EQ(record.Count(), again);
}

TEST_F(ServerCore, RunningLampChangesEveryTenthTickWhileBothThreadsRun) {
    StartOpen();
    core->StatusTick();
    EXPECT_EQ(core->RunningLamp(), TLamp::Green);
    for (int tick = 1; tick < 10; ++tick) core->StatusTick();

    core->ActionMotionStart();
    std::vector<TLamp> lamps;
    for (int tick = 0; tick < 21; ++tick) {
        core->StatusTick();
        lamps.push_back(core->RunningLamp());
    }
    const auto lime = TLamp::Lime;
    const auto green = TLamp::Green;
    std::vector<TLamp> expected(21, lime);
    for (int tick = 10; tick < 20; ++tick) expected[static_cast<std::size_t>(tick)] = green;
    EXPECT_EQ(lamps, expected);

    // The driver reports the port gone: steady green, and the port is closed.
    StandIn().SetActive(0);
    EXPECT_EQ(core->StatusTick(), "[Device] ttyUSB0 Close");
    EXPECT_EQ(core->RunningLamp(), green);
    EXPECT_EQ(core->State(), TState::Closed);
    core->StatusTick();
    EXPECT_EQ(core->RunningLamp(), green);
    EXPECT_EQ(LampColour(TLamp::Green), (TRgb{0, 128, 0}));
    EXPECT_EQ(LampColour(TLamp::Lime), (TRgb{0, 255, 0}));
    EXPECT_EQ(LampColour(TLamp::Maroon), (TRgb{128, 0, 0}));
    EXPECT_EQ(LampColour(TLamp::Red), (TRgb{255, 0, 0}));
}

TEST_F(ServerCore, AlarmLampShowsANonzeroStatusWordOfTheLastRead) {
    TDeviceTableGuard::SetServo(0, 1);
    TDeviceTableGuard::SetServo(1, 2);
    StartOpen();
    core->ActionMotionStart();
    const auto standIn = StandIn();
    standIn.SetStatus(2, 0x0020);
    ASSERT_TRUE(WaitUntil([&] { return block::LoadAlarm(Map(), 1) == 0x0020; }));
    core->StatusTick();
    EXPECT_EQ(core->AlarmLamp(), TLamp::Red);

    standIn.SetStatus(2, 0);
    ASSERT_TRUE(WaitUntil([&] { return block::LoadAlarm(Map(), 1) == 0; }));
    core->StatusTick();
    EXPECT_EQ(core->AlarmLamp(), TLamp::Maroon);
}

TEST_F(ServerCore, LostSerialDeviceStopsMotionAndClosesThePort) {
    TDeviceTableGuard::SetServo(0, 1);
    StartOpen();
    StartMotion();
    // Another device comes and goes: the open port stays.
    ports.SetNames({"ttyUSB0", "ttyUSB1", "ttyS0"});
    EXPECT_EQ(core->DeviceChangeTimer(), std::nullopt);
    EXPECT_EQ(core->State(), TState::Running);

    ports.SetNames({"ttyS0"});
    const std::size_t from = record.Count();
    EXPECT_EQ(core->DeviceChangeTimer(), "[Device] ttyUSB0 Close");
    EXPECT_THAT(record.LinesFrom(from),
                ElementsAre(">TMyThreadCyclic ......terminated", ">TMyThreadPoll ......terminated",
                            ">ActionPortClose ......executed", "[Device] ttyUSB0 Close"));
    EXPECT_EQ(core->State(), TState::Closed);
    EXPECT_EQ(view.SelectedPortIndex(), -1);

    // The adapter comes back: the port it had is selected again.
    ports.SetNames({"ttyUSB0", "ttyS0"});
    EXPECT_EQ(core->DeviceChangeTimer(), std::nullopt);
    EXPECT_EQ(SelectedPortName(view), "ttyUSB0");
}

TEST_F(ServerCore, NetworkConnectionIgnoresSerialDevices) {
    WriteSettings(settings, "[TARGET]\nINDEX=4\n[SYS]\nBAUD=localhost:11101\n");
    Start();
    Select("NETWORK", "localhost:11101");
    ASSERT_TRUE(core->ActionPortOpen());
    core->ActionMotionStart();
    ports.SetNames({});
    EXPECT_EQ(core->DeviceChangeTimer(), std::nullopt);
    EXPECT_EQ(core->State(), TState::Running);
    EXPECT_EQ(SelectedPortName(view), "NETWORK");

    // The connection itself goes: closed as a lost device.
    StandIn().SetActive(0);
    EXPECT_EQ(core->StatusTick(), "[Device] NETWORK Close");
    EXPECT_EQ(core->State(), TState::Closed);
}

TEST_F(ServerCore, ShutdownWhileRunningEndsThreadsThenPortThenBlockAndDriver) {
    TDeviceTableGuard::SetServo(0, 1);
    StartOpen();
    // Held by the test too, so that its record outlives the unloading.
    const auto library = platform::TLibraryHandle::Load(DriverFileName("petrel"));
    const auto standIn = TStandInControl::Of(library);
    ASSERT_TRUE(standIn.IsComplete());
    StartMotion();
    ASSERT_TRUE(WaitUntil([&] { return !standIn.Calls(STAND_IN_READ_BLOCK_DATA).empty(); }));
    const std::size_t from = record.Count();

    core->FormClose();
    EXPECT_THAT(record.LinesFrom(from),
                ElementsAre(">TMyThreadCyclic ......terminated", ">TMyThreadPoll ......terminated",
                            ">ActionPortClose ......executed"));
    // The port was closed last: no thread called the driver after it.
    const auto calls = standIn.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().entry, STAND_IN_CLOSE_PORT);
    EXPECT_FALSE(core->Block().IsAvailable());
    EXPECT_FALSE(IsDriverBound());
    EXPECT_EQ(Setting(settings, "SYS", "COM"), "ttyUSB0");
    EXPECT_EQ(Setting(settings, "SYS", "BAUD"), "115200");
}

}  // namespace
