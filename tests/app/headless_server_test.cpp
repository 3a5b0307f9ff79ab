// dbserver --headless as a process: a copy of the program with osprey in a
// folder of the test's own (its target files and settings sit there), the
// KRS simulator on a private virtual port, the block under a private name.
// Every run has no display at all: DISPLAY and WAYLAND_DISPLAY are unset
// and Qt is pointed at xcb, which would end a program that made a
// QApplication.

#include <gmock/gmock.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <thread>

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/command_line_case.h"
#include "common/block_names.h"
#include "common/other_user.h"
#include "block_client.h"
#include "block_fields.h"
#include "driver_api.h"
#include "first_start.h"
#include "headless_server.h"
#include "krs_sim.h"
#include "one_copy_lock.h"
#include "port_link.h"
#include "port_reopen.h"
#include "common/program_process.h"
#include "serial_ports.h"
#include "unique_fd.h"
#include "common/virtual_ports.h"

namespace {

using namespace std::chrono_literals;
using block::TDoubleArea;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr double kGainOfAngle = 29.62963;
// The driver of the build's word size: osprey_x64.so or osprey_x32.so.
const std::string kOsprey = std::filesystem::path(OSPREY_LIBRARY).filename().string();

std::string KondoFile(const std::vector<int>& ids, const std::string& ifname = "krs0") {
    std::string devices;
    for (int id : ids) {
        devices += "<device><ID>" + std::to_string(id) +
                   "</ID><Name>KRS2552RHV</Name><OperatingRange>"
                   "<min>3500</min><mid>7500</mid><max>11500</max></OperatingRange>"
                   "<ConversionGainOfAngle>29.62963</ConversionGainOfAngle></device>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><interface><ifname>" + ifname +
           "</ifname><baudrate>115200</baudrate></interface><components>" + devices + "</components></root>";
}

// A file of the build placed in `folder`: linked where the file system
// allows, else copied.
void Place(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const auto placed = folder / file.filename();
    if (std::filesystem::exists(placed)) return;
    std::error_code error;
    std::filesystem::create_hard_link(file, placed, error);
    if (error) std::filesystem::copy_file(file, placed);
}

// Lines of `lines` that are among `wanted`, in their order.
std::vector<std::string> Only(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::vector<std::string> kept;
    for (const auto& line : lines)
        if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) kept.push_back(line);
    return kept;
}

// The service manager's end of a notify socket: a datagram socket bound to
// a path, or to a name in the abstract namespace ("@name").
class TNotifySocket {
public:
    explicit TNotifySocket(std::string name)
        : name_(std::move(name)), fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        name_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (name_[0] == '@') address.sun_path[0] = '\0';
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size());
        bound_ = bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&address), size) == 0;
    }
    bool Bound() const { return bound_; }
    const std::string& Name() const { return name_; }
    // The next notice; empty when none came in time.
    std::string Next() {
        pollfd ready{fd_.Get(), POLLIN, 0};
        if (poll(&ready, 1, 30000) != 1) return {};
        char text[4096];
        const ssize_t got = recv(fd_.Get(), text, sizeof text, 0);
        return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
    }

private:
    std::string name_;
    krs_sim::TUniqueFd fd_;
    bool bound_ = false;
};

const std::vector<std::string> kShutdown{">TMyThreadCyclic ......terminated", ">TMyThreadPoll ......terminated",
                                         ">ActionPortClose ......executed"};

// A bus whose servos answer at one rate only, as real ones do, published
// as a port of its own.
struct TStrictBus {
    TStrictBus(std::vector<uint8_t> ids, int32_t baud, const std::string& name)
        : sim{krs_sim::TKrsSimOptions{.ids = std::move(ids), .baudrate = baud, .onlyAtBaudrate = true}},
          link(platform::VirtualPortFolder(), name, sim.DevicePath()) {}
    krs_sim::TKrsSim sim;
    krs_sim::TPortLink link;
};

class HeadlessServer : public testing::Test {
protected:
    HeadlessServer() {
        EXPECT_TRUE(platform::EnsureVirtualPortFolder());
        link = std::make_unique<krs_sim::TPortLink>(platform::VirtualPortFolder(), "krs0", sim.DevicePath());
        std::filesystem::create_directory(program);
        Place(DBSERVER_PROGRAM, program);
        Place(OSPREY_LIBRARY, program);
        WriteFile(program / "arm_kondo.xml", KondoFile({0, 1, 2}));
    }

    TProcessOptions Options(const std::string& name) const {
        TProcessOptions options;
        options.environment = {{"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"XDG_CONFIG_HOME", (folder / "config").string()},
                               {"NOTIFY_SOCKET", notifySocket}};
        options.out = folder / (name + ".out");
        options.err = folder / (name + ".err");
        return options;
    }

    // The program with `args` after --block-name; `headless` puts
    // --headless first.
    std::unique_ptr<TProcess> Run(std::vector<std::string> args, const std::string& name = "server",
                                  bool headless = true) {
        if (headless) args.insert(args.begin(), "--headless");
        args.insert(args.begin(), {"--block-name", block.name});
        return std::make_unique<TProcess>(program / "dbserver", args, Options(name));
    }

    // Starts the server on the simulator with motion running.
    void StartRunning(std::vector<std::string> args = {"--target", "2", "--port", "krs0", "--baud", "115200"}) {
        args.push_back("--start");
        server = Run(args);
        ASSERT_GT(server->Pid(), 0);
        ASSERT_TRUE(WaitLogged(">TMyThreadPoll ......executed")) << server->Out() << server->Err();
    }

    bool Logged(const std::string& line) const {
        const auto lines = Lines(server->Out());
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool WaitLogged(const std::string& line) {
        return WaitFor([&] { return Logged(line) || !server->Running(); }) && Logged(line);
    }

    // After the device of the running server's port `entry` went: motion
    // stopped, the port closed once, "[Device] <entry> Close", and the
    // server runs on until a signal ends it in order.
    void ExpectClosedAsLostAndWaitingOn(const std::string& entry) {
        const std::string lost = "[Device] " + entry + " Close";
        ASSERT_TRUE(WaitLogged(lost)) << server->Out();
        // The threads may end by themselves when the port goes, in either
        // order; the port is closed after both.
        const auto lines = Lines(server->Out());
        const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
        EXPECT_LT(at(kShutdown[0]), at(kShutdown[2]));
        EXPECT_LT(at(kShutdown[1]), at(kShutdown[2]));
        EXPECT_EQ(at(kShutdown[2]) + 1, at(lost));
        EXPECT_TRUE(server->Running());

        ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
        EXPECT_EQ(server->ExitCode(), 0);
        EXPECT_EQ(server->Err(), "");
        const auto all = Lines(server->Out());
        EXPECT_EQ(std::count(all.begin(), all.end(), kShutdown[2]), 1);
    }

    std::optional<std::string> notifySocket;  // none: the variable unset
    TPrivateRuntimeDir runtime;
    TBlockNameGuard block;
    TTempDir folder;
    std::filesystem::path program = folder / "bin";
    std::filesystem::path settings = program / "Dbserver.ini";
    krs_sim::TKrsSim sim{krs_sim::TKrsSimOptions{.ids = {0, 1, 2}, .echo = true, .baudrate = 115200}};
    std::unique_ptr<krs_sim::TPortLink> link;
    std::unique_ptr<TProcess> server;
};

struct TSignalCase {
    std::vector<int> signals;  // sent in this order; the last one ends the run
    const char* target;
    bool portByPath;  // the simulator's device path in place of the entry name
};

TEST_F(HeadlessServer, DrivesTheServosThroughTheBlockAndEndsInOrderOnASignal) {
    // SIGUSR1, SIGUSR2 and SIGALRM are ignored: the run goes on to end in
    // order on the SIGTERM after them.
    const TSignalCase cases[] = {{{SIGTERM}, "KONDO KRS Series", false},
                                 {{SIGINT}, "2", true},
                                 {{SIGHUP}, "2", false},
                                 {{SIGUSR1, SIGUSR2, SIGALRM, SIGTERM}, "2", false}};
    const std::string stored = "; the user's own\n[TARGET]\nINDEX=0\n[SYS]\nCOM=ttyS0\nBAUD=57143\n[OTHER]\nA=1\n";
    const double goals[] = {30, -45, 60};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signals.front()));
        WriteFile(settings, stored);
        StartRunning({"--target", c.target, "--port", c.portByPath ? sim.DevicePath() : "krs0", "--baud", "115200"});
        // The log of the window, line for line, without the CRs.
        const std::string linkPath = (platform::VirtualPortFolder() / "krs0").string();
        const auto started = Lines(server->Out());
        ASSERT_FALSE(started.empty());
        EXPECT_THAT(started.front(), testing::StartsWith("FormCreate> Create FileMapping......"));
        EXPECT_THAT(started, testing::Contains(" ID=2 Assigned ids[2]=2"));
        EXPECT_THAT(started, testing::Contains(testing::StartsWith("DX_OpenPort(\"" + linkPath + "\",115200)=")));
        EXPECT_EQ(server->Out().find('\r'), std::string::npos);

        TBlockClient client = TBlockClient::Open(block.name);
        ASSERT_TRUE(client.IsOpen()) << client.Error();
        const PMemMap map = client.Map();
        block::StoreGain(map, 0);
        for (int i = 0; i < 3; ++i) {
            block::Store(map, TDoubleArea::wangle, i, goals[i]);
            block::StoreTorqueOn(map, i, 1);
        }
        // Present angles come back through the block, and the bus has them.
        EXPECT_TRUE(WaitFor([&] {
            for (int i = 0; i < 3; ++i)
                if (std::abs(block::Load(map, TDoubleArea::rangle, i) - goals[i]) > 0.5) return false;
            return true;
        })) << block::Load(map, TDoubleArea::rangle, 0)
            << " " << block::Load(map, TDoubleArea::rangle, 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(sim.State(static_cast<uint8_t>(i)).present, 7500 + goals[i] * kGainOfAngle, 15) << i;
        }

        const std::size_t before = Lines(server->Out()).size();
        for (const int signal : c.signals) ASSERT_EQ(kill(server->Pid(), signal), 0);
        const auto ended = server->Wait();
        ASSERT_TRUE(ended.has_value());
        ASSERT_TRUE(WIFEXITED(*ended)) << "ended by " << strsignal(WTERMSIG(*ended));
        EXPECT_EQ(WEXITSTATUS(*ended), 0);
        const auto lines = Lines(server->Out());
        EXPECT_EQ(Only({lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()}, kShutdown), kShutdown);
        EXPECT_EQ(server->Err(), "");
        // What the command line chose was for this run only.
        EXPECT_EQ(ReadFile(settings), stored);
    }
}

TEST_F(HeadlessServer, StoredSettingsAreTakenAndSavedAsTheWindowSavesThem) {
    // The port comes from the target file; the stored port is not listed.
    WriteFile(settings, "[TARGET]\nINDEX=2\n[SYS]\nCOM=ttyNOPE\nBAUD=115200\n");
    StartRunning({});
    EXPECT_THAT(Lines(server->Out()),
                testing::Contains(testing::StartsWith(
                    "DX_OpenPort(\"" + (platform::VirtualPortFolder() / "krs0").string() + "\",115200)=")));
    ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
    EXPECT_EQ(server->ExitCode(), 0);
    EXPECT_EQ(ReadFile(settings), "[TARGET]\nINDEX=2\n[SYS]\nCOM=krs0\nBAUD=115200\n");
}

// With no port given or saved, the target file's: by its name, or by a path
// that leads to a listed port or to a terminal; a name is saved as the
// window saves it, a path stays the file's.
TEST_F(HeadlessServer, WithNoPortSavedTheTargetFilesPortIsOpened) {
    const std::string linkPath = (platform::VirtualPortFolder() / "krs0").string();
    krs_sim::TKrsSim unlisted{krs_sim::TKrsSimOptions{.ids = {0, 1, 2}, .echo = true, .baudrate = 115200}};
    const struct {
        std::string ifname;
        std::string opened;  // the device path
        std::string saved;   // the settings' port line afterwards; empty for none
    } cases[] = {
        {"KRS0", linkPath, "COM=krs0\n"},
        {linkPath, linkPath, ""},
        {unlisted.DevicePath(), unlisted.DevicePath(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ifname);
        WriteFile(settings, "[TARGET]\nINDEX=2\n[SYS]\nBAUD=115200\n");
        WriteFile(program / "arm_kondo.xml", KondoFile({0, 1, 2}, c.ifname));
        StartRunning({});
        EXPECT_THAT(Lines(server->Out()),
                    testing::Contains(testing::StartsWith("DX_OpenPort(\"" + c.opened + "\",115200)=")));
        ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
        EXPECT_EQ(server->ExitCode(), 0);
        EXPECT_EQ(ReadFile(settings), "[TARGET]\nINDEX=2\n[SYS]\nBAUD=115200\n" + c.saved);
    }
}

TEST_F(HeadlessServer, ALostDeviceStopsMotionAndClosesThePortAndTheServerWaitsOn) {
    StartRunning();
    sim.Unplug();
    link.reset();
    ExpectClosedAsLostAndWaitingOn("krs0");
}

// As systemd runs it for a unit of Type=notify: ready once motion runs, the
// port's loss in the status line, and the stop.
TEST_F(HeadlessServer, TellsTheServiceManagerWhenItIsReadyWhatThePortDoesAndWhenItStops) {
    TNotifySocket manager((folder / "notify").string());
    ASSERT_TRUE(manager.Bound()) << std::strerror(errno);
    notifySocket = manager.Name();
    StartRunning();
    EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=port krs0 open, motion running");
    sim.Unplug();
    link.reset();
    EXPECT_EQ(manager.Next(), "STATUS=port krs0 closed: its device is gone");
    ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
    EXPECT_EQ(manager.Next(), "STOPPING=1\nSTATUS=shutting down");
    EXPECT_EQ(server->ExitCode(), 0);
}

// A name in the abstract namespace is reached too; a socket that leads
// nowhere changes nothing of the run.
TEST_F(HeadlessServer, AnAbstractNotifySocketIsReachedAndOneThatLeadsNowhereIsNoFault) {
    TNotifySocket manager("@dbserver-notify-" + std::to_string(getpid()));
    ASSERT_TRUE(manager.Bound()) << std::strerror(errno);
    for (const std::string& name : {manager.Name(), (folder / "nobody").string()}) {
        SCOPED_TRACE(name);
        notifySocket = name;
        StartRunning();
        if (name == manager.Name()) {
            EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=port krs0 open, motion running");
        }
        ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
        EXPECT_EQ(server->ExitCode(), 0);
        EXPECT_EQ(server->Err(), "");
    }
}

TEST_F(HeadlessServer, ASimulatorKilledWithItsLinkLeftBehindClosesThePortAsALostDevice) {
    const auto linked = platform::VirtualPortFolder() / "krsK";
    TProcess simulator(KRS_SIM_PROGRAM, {"--ids", "0-2", "--link", "krsK"}, Options("krs-sim"));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(linked) || !simulator.Running(); }));
    StartRunning({"--target", "2", "--port", "krsK", "--baud", "115200"});

    ASSERT_EQ(kill(simulator.Pid(), SIGKILL), 0);
    ASSERT_TRUE(simulator.Wait());
    // Nothing removed the link: no device change tells of the loss.
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    ExpectClosedAsLostAndWaitingOn("krsK");
}

// The simulator ended and started again under the same link, as an adapter
// pulled and plugged back in: the port opens again and, in a run started
// with --start, motion starts again; --no-reopen keeps the port closed.
TEST_F(HeadlessServer, APortWhoseDeviceComesBackOpensAgain) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        bool reopens;
        bool starts;
    } cases[] = {
        {"started", {"--start"}, true, true},
        {"not started", {}, true, false},
        {"--no-reopen", {"--start", "--no-reopen"}, false, false},
    };
    const auto linked = platform::VirtualPortFolder() / "krsR";
    const auto startSimulator = [&] {
        auto simulator = std::make_unique<TProcess>(
            KRS_SIM_PROGRAM, std::vector<std::string>{"--ids", "0-2", "--link", "krsR"}, Options("krs-sim"));
        EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(linked) || !simulator->Running(); }));
        return simulator;
    };
    const auto count = [&](const std::string& prefix) {
        const auto lines = Lines(server->Out());
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.starts_with(prefix); });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto simulator = startSimulator();
        std::vector<std::string> args{"--target", "2", "--port", "krsR", "--baud", "115200"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        server = Run(args);
        ASSERT_TRUE(WaitFor([&] { return count("DX_OpenPort(") == 1 || !server->Running(); })) << server->Out();

        ASSERT_EQ(kill(simulator->Pid(), SIGTERM), 0);
        ASSERT_TRUE(simulator->Wait());
        ASSERT_TRUE(WaitLogged("[Device] krsR Close")) << server->Out();
        simulator = startSimulator();
        if (c.reopens) {
            ASSERT_TRUE(WaitLogged("[Device] krsR Open again")) << server->Out();
            EXPECT_EQ(count("DX_OpenPort(\"" + linked.string() + "\",115200)="), 2);
        } else {
            // Time for a device change and more than one look.
            std::this_thread::sleep_for(2s);
            EXPECT_EQ(count("DX_OpenPort("), 1);
        }
        if (c.starts) {
            ASSERT_TRUE(WaitLogged("[Device] krsR Start again")) << server->Out();
            EXPECT_EQ(count(">ActionMotionStart ......executed"), 2);
            // The block drives the servos again: clients switch them on anew,
            // as after every port open.
            TBlockClient client = TBlockClient::Open(block.name);
            ASSERT_TRUE(client.IsOpen()) << client.Error();
            block::StoreGain(client.Map(), 0);
            block::Store(client.Map(), TDoubleArea::wangle, 2, -25);
            block::StoreTorqueOn(client.Map(), 2, 1);
            EXPECT_TRUE(
                WaitFor([&] { return std::abs(block::Load(client.Map(), TDoubleArea::rangle, 2) + 25) < 0.5; }));
        } else {
            EXPECT_EQ(count("[Device] krsR Start again"), 0);
            EXPECT_EQ(count(">ActionMotionStart ......executed"), c.options.empty() ? 0 : 1);
        }

        ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
        EXPECT_EQ(server->ExitCode(), 0);
        EXPECT_EQ(server->Err(), "");
        EXPECT_EQ(Only(Lines(server->Out()), {">ActionPortClose ......executed"}).size(), c.reopens ? 2u : 1u);
        // Ended so that it takes its link along.
        ASSERT_EQ(kill(simulator->Pid(), SIGTERM), 0);
        ASSERT_TRUE(simulator->Wait());
    }
}

// The simulator stopped and the line's output stalled, as an adapter whose
// buffer never drains leaves it: every write of the exchange threads fails
// by its deadline, so a signal still ends the server in order.
TEST_F(HeadlessServer, AStalledLineDoesNotKeepASignalFromEndingTheServer) {
    const auto linked = platform::VirtualPortFolder() / "krsS";
    TProcess simulator(KRS_SIM_PROGRAM, {"--ids", "0-2", "--link", "krsS"}, Options("krs-sim"));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(linked) || !simulator.Running(); }));
    // Opened before the server claims the port, to stall the line later.
    const krs_sim::TUniqueFd line(open(linked.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(line.Valid());
    StartRunning({"--target", "2", "--port", "krsS", "--baud", "115200"});

    ASSERT_EQ(kill(simulator.Pid(), SIGSTOP), 0);
    ASSERT_EQ(tcflow(line.Get(), TCOOFF), 0);
    // Time for both exchange threads to run into the stalled line.
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
    const int exitCode = server->ExitCode(20s);
    tcflow(line.Get(), TCOON);
    kill(simulator.Pid(), SIGCONT);
    EXPECT_EQ(exitCode, 0) << server->Out();
    EXPECT_EQ(Only(Lines(server->Out()), kShutdown), kShutdown);
}

TEST_F(HeadlessServer, AnUnlistedTerminalOpensByItsPath) {
    // A pseudo-terminal that no virtual port leads to, as socat makes one.
    krs_sim::TKrsSim unlisted{krs_sim::TKrsSimOptions{.ids = {0, 1, 2}, .echo = true, .baudrate = 115200}};
    const std::string path = unlisted.DevicePath();
    StartRunning({"--target", "2", "--port", path, "--baud", "115200"});
    EXPECT_THAT(Lines(server->Out()), testing::Contains(testing::StartsWith("DX_OpenPort(\"" + path + "\",115200)=")));
    EXPECT_TRUE(unlisted.WaitForPackets(10, 20s));

    unlisted.Unplug();
    ExpectClosedAsLostAndWaitingOn(path);
    // A path given for one run is not stored.
    EXPECT_THAT(ReadFile(settings), testing::Not(HasSubstr(path)));
}

TEST_F(HeadlessServer, ListsThePortsAsTheWindowDoesWithoutADisplay) {
    const std::string linkPath = (platform::VirtualPortFolder() / "krs0").string();
    server = Run({"--list-ports"}, "server", false);
    EXPECT_EQ(server->ExitCode(), 0);
    const auto lines = Lines(server->Out());
    EXPECT_THAT(lines, testing::Contains(testing::MatchesRegex("krs0 +virtual port, a link to " + sim.DevicePath())));
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), testing::MatchesRegex("NETWORK +Socket"));

    server = Run({"--list-ports", "--json"}, "server", false);
    EXPECT_EQ(server->ExitCode(), 0);
    const std::string json = server->Out();
    EXPECT_THAT(json, testing::StartsWith("["));
    const std::string none = ",\"by_id\":null,\"vendor_id\":null,\"product_id\":null,\"serial_number\":null";
    EXPECT_THAT(json, HasSubstr("{\"name\":\"krs0\",\"description\":\"virtual port, a link to " + sim.DevicePath() +
                                "\",\"path\":\"" + linkPath + "\"" + none + ",\"virtual\":true}"));
    EXPECT_THAT(json, testing::EndsWith("{\"name\":\"NETWORK\",\"description\":\"Socket\",\"path\":null" + none +
                                        ",\"virtual\":false}]\n"));
    EXPECT_EQ(server->Err(), "");
}

// Any local user may shrink or grow the block (its mode lets them): the
// server restores it, says so once each time, and runs on to an orderly end.
TEST_F(HeadlessServer, AnotherUserResizingTheBlockNeitherEndsNorHarmsTheRun) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
    WriteFile(settings, "[TARGET]\nINDEX=2\n[SYS]\nCOM=ttyNOPE\nBAUD=115200\n");
    StartRunning({});
    const std::string restored =
        "Timer2> shared memory " + block.name + " was resized by another process; its size is restored";
    const auto told = [&] {
        const auto lines = Lines(server->Out());
        return std::count(lines.begin(), lines.end(), restored);
    };
    for (const off_t size : {off_t{0}, off_t{3 * DBS_MEMMAP_SIZE}}) {
        SCOPED_TRACE(size);
        const auto before = told();
        ASSERT_EQ(ResizeAsOtherUser(block.name, size), 0);
        ASSERT_TRUE(WaitFor([&] {
            return !server->Running() || (BlockSize(block.name) == DBS_MEMMAP_SIZE && told() > before);
        })) << BlockSize(block.name)
            << "\n"
            << server->Out();
        ASSERT_TRUE(server->Running()) << server->Out();
        EXPECT_EQ(told(), before + 1);
    }

    // Motion runs on: a goal still reaches the servo.
    TBlockClient client = TBlockClient::Open(block.name);
    ASSERT_TRUE(client.IsOpen()) << client.Error();
    block::StoreGain(client.Map(), 0);
    block::Store(client.Map(), TDoubleArea::wangle, 1, 20);
    block::StoreTorqueOn(client.Map(), 1, 1);
    EXPECT_TRUE(WaitFor([&] { return std::abs(block::Load(client.Map(), TDoubleArea::rangle, 1) - 20) < 0.5; }));

    const std::size_t before = Lines(server->Out()).size();
    ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
    EXPECT_EQ(server->ExitCode(), 0);
    const auto lines = Lines(server->Out());
    EXPECT_EQ(Only({lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()}, kShutdown), kShutdown);
    EXPECT_EQ(server->Err(), "");
    EXPECT_EQ(ReadFile(settings), "[TARGET]\nINDEX=2\n[SYS]\nCOM=krs0\nBAUD=115200\n");
}

// Whoever may remove the block (its user, root) may put another under its
// name while the server runs: the server's own is then out of every
// client's reach, so motion and the port end, and so does the run, for a
// service to start again on the new block.
TEST_F(HeadlessServer, ABlockReplacedUnderTheRunEndsMotionThePortAndTheRun) {
    StartRunning();
    ASSERT_TRUE(platform::RemoveSharedMemory(block.name));
    const int fd = shm_open(block.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, DBS_MEMMAP_SIZE), 0);
    close(fd);

    EXPECT_EQ(server->ExitCode(), kHeadlessFailed);
    const auto lines = Lines(server->Out());
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    const auto told = at("Timer2> shared memory " + block.name +
                         " no longer leads to the server's block (removed or replaced): clients no longer reach the "
                         "servos; the block is released");
    ASSERT_NE(told, lines.end()) << server->Out();
    EXPECT_LT(told, at(">TMyThreadCyclic ......terminated"));
    EXPECT_LT(told, at(">ActionPortClose ......executed"));
    EXPECT_EQ(server->Err(),
              "dbserver: shared memory " + block.name + " was removed or replaced while the server ran\n");
}

// The data folder is resolved once, at start: a link on its path that is
// pointed elsewhere while the server runs changes nothing of where it
// writes.
TEST_F(HeadlessServer, ADataFolderLinkPointedElsewhereDuringTheRunChangesNothing) {
    // The quotes are dropped on reading: the save at the end writes the
    // value without them.
    const std::string stored = "[TARGET]\nINDEX=2\n[SYS]\nCOM=krs0\nBAUD=\"115200\"\n";
    const auto first = folder / "robot-a";
    const auto second = folder / "robot-b";
    for (const auto& robot : {first, second}) {
        std::filesystem::create_directory(robot);
        WriteFile(robot / "arm_kondo.xml", KondoFile({0, 1, 2}));
        WriteFile(robot / "Dbserver.ini", stored);
    }
    const auto data = folder / "data";
    std::filesystem::create_directory_symlink(first, data);

    StartRunning({"--data-dir", data.string()});
    std::filesystem::remove(data);
    std::filesystem::create_directory_symlink(second, data);
    ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
    EXPECT_EQ(server->ExitCode(), 0) << server->Err();
    // Saved where the run began, not where the link leads now.
    EXPECT_EQ(ReadFile(first / "Dbserver.ini"), "[TARGET]\nINDEX=2\n[SYS]\nCOM=krs0\nBAUD=115200\n");
    EXPECT_EQ(ReadFile(second / "Dbserver.ini"), stored);
}

struct TFailureCase {
    const char* what;
    std::function<void(const std::filesystem::path& program)> prepare;
    std::vector<std::string> args;
    testing::Matcher<const std::string&> error;  // a line of standard error
    std::vector<std::string> log;                // lines of the log, in order
};

TEST_F(HeadlessServer, WhatStopsTheRunEndsItWithTheReasonAndExitCodeOne) {
    const auto nothing = [](const std::filesystem::path&) {};
    const std::string kondo = (program / "arm_kondo.xml").string();
    const std::vector<std::string> krs0{"--target", "2", "--port", "krs0", "--baud", "115200"};
    const std::string plain0 = (platform::VirtualPortFolder() / "plain0").string();
    const TFailureCase cases[] = {
        {"no driver",
         [](const auto& p) { std::filesystem::remove(p / kOsprey); },
         krs0,
         testing::StartsWith("dbserver: Cannot load DLL. (" + kOsprey + ": "),
         {"TargetChange> Load Device DLL", "......failure"}},
        {"no target file",
         [](const auto& p) { std::filesystem::remove(p / "arm_kondo.xml"); },
         krs0,
         "dbserver: Cannot load XML file. (" + kondo + ")",
         {"TargetChange> Load Device DLL"}},
        {"a target file that does not parse",
         [](const auto& p) { WriteFile(p / "arm_kondo.xml", "<root>"); },
         krs0,
         testing::AllOf(testing::StartsWith("dbserver: "), testing::EndsWith(" (" + kondo + ")")),
         {"TargetChange> Load Device DLL"}},
        {"a folder in place of the target file",
         [](const auto& p) {
             std::filesystem::remove(p / "arm_kondo.xml");
             std::filesystem::create_directory(p / "arm_kondo.xml");
         },
         krs0,
         "dbserver: Cannot load XML file. (" + kondo + ": not a regular file)",
         {"TargetChange> Load Device DLL", "TargetChange> " + kondo + ": not a regular file"}},
        {"a port that is not listed",
         nothing,
         {"--target", "2", "--port", "ttyNOPE"},
         "dbserver: no port \"ttyNOPE\" is listed",
         {}},
        {"a path that is neither listed nor a terminal",
         nothing,
         {"--target", "2", "--port", "/dev/null"},
         "dbserver: no port \"/dev/null\" is listed, and it is no terminal",
         {}},
        {"a path that leads nowhere",
         nothing,
         {"--target", "2", "--port", "/dev/nowhere-dbserver"},
         "dbserver: no port \"/dev/nowhere-dbserver\" is listed",
         {}},
        {"a port that is no serial device",
         [](const auto& p) {
             WriteFile(p / "plain", "");
             std::filesystem::create_symlink(p / "plain", platform::VirtualPortFolder() / "plain0");
         },
         {"--target", "2", "--port", "plain0", "--baud", "115200"},
         "dbserver: " + plain0 + ": Not a terminal",
         {">ActionPortOpen ......executed", ">ActionPortClose ......executed", " Cannot open COM port.",
          " " + plain0 + ": Not a terminal"}},
        // Named before any open, which would only say that it failed.
        {"a stored baud text that is no rate",
         [](const auto& p) { WriteFile(p / "Dbserver.ini", "[SYS]\nBAUD=-5\n"); },
         {"--target", "2", "--port", "krs0"},
         "dbserver: the baud rate \"-5\" is no rate: a positive number of bits per second (BAUD in " +
             settings.string() + ")",
         {}},
        // With a target file's port that is listed, that one is opened.
        {"a stored port that is not listed, nor the target file's",
         [](const auto& p) {
             WriteFile(p / "Dbserver.ini", "[SYS]\nCOM=ttyNOPE\n");
             WriteFile(p / "arm_kondo.xml", KondoFile({0}, "ttyGONE"));
         },
         {"--target", "2", "--baud", "115200"},
         "dbserver: no port \"ttyNOPE\" is listed (the port stored in " + settings.string() +
             "; nor is the target file's ifname \"ttyGONE\"; --port chooses another)",
         {}},
        // The first start of a new user: the first series, whose driver
        // is not there, and no target file.
        {"a first start",
         [](const auto& p) { std::filesystem::remove(p / "arm_kondo.xml"); },
         {},
         "dbserver: a driver is installed for \"KONDO KRS Series\": --target \"KONDO KRS Series\" chooses it, and "
         "its target file is expected at " +
             kondo + " (RosterPad --dir " + program.string() +
             " makes one; so does dbserver --scan --target \"KONDO KRS Series\" --port PORT --write-target)",
         {"TargetChange> Load Device DLL", "......failure"}},
        {"the chosen series' target file missing",
         [](const auto& p) { std::filesystem::remove(p / "arm_kondo.xml"); },
         krs0,
         "dbserver: \"KONDO KRS Series\": its target file is expected at " + kondo + " (RosterPad --dir " +
             program.string() +
             " makes one; so does dbserver --scan --target \"KONDO KRS Series\" --port PORT --write-target)",
         {}},
        {"no target",
         [](const auto& p) { WriteFile(p / "Dbserver.ini", "[TARGET]\nINDEX=-1\n"); },
         {"--port", "krs0"},
         "dbserver: no target series is chosen (--target)",
         {"TargetChange> Load Device DLL"}},
        // Nor the first serial port in place of one: it may be the board's console.
        {"no port anywhere",
         [](const auto& p) {
             WriteFile(p / "arm_kondo.xml", KondoFile({0, 1, 2}, ""));
         },
         {"--target", "2", "--baud", "115200"},
         "dbserver: no port chosen: give --port or set ifname in " + kondo,
         {}},
        {"the target file's port missing",
         [](const auto& p) { WriteFile(p / "arm_kondo.xml", KondoFile({0}, "ttyNOPE")); },
         {"--target", "2", "--baud", "115200"},
         "dbserver: no port chosen: give --port or set ifname in " + kondo +
             " (its ifname \"ttyNOPE\" is not listed, nor a terminal's path)",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(settings);
        std::filesystem::remove(platform::VirtualPortFolder() / "plain0");
        std::filesystem::remove_all(program / "arm_kondo.xml");
        WriteFile(program / "arm_kondo.xml", KondoFile({0, 1, 2}));
        Place(OSPREY_LIBRARY, program);
        c.prepare(program);
        server = Run(c.args);
        EXPECT_EQ(server->ExitCode(), kHeadlessFailed);
        EXPECT_THAT(Lines(server->Err()), testing::Contains(c.error)) << server->Err();
        const auto lines = Lines(server->Out());
        EXPECT_THAT(lines, testing::Contains(" system limit num=6"));
        EXPECT_EQ(Only(lines, c.log), c.log);
        // Nothing ran that would need stopping.
        EXPECT_THAT(lines, testing::Not(testing::Contains(">ActionMotionStart ......executed")));
    }
}

// Every wrong command line ends with code 2 and its reason, before any
// start-up, whether the window part is there or not: this copy has none.
TEST_F(HeadlessServer, CommandLine) {
    const std::string series =
        "  0  ROBOTIS Dynamixel Series\n  1  FUTABA RS Series\n  2  KONDO KRS Series\n  3  KONDO B3M Series\n"
        "  4  Go Simulation!\n";
    const std::string more = "Run with --help for more information.\n";
    const std::string baud =
        "dbserver: --baud: a positive number of bits per second, or HOST:PORT for a network series, ";
    const TCommandLineCase cases[] = {
        {{"--help"}, 0, "--list-ports", ""},
        {{"--help"}, 0, "Target series (--target takes the text, in any case, or the index):\n" + series, ""},
        {{"--version"}, 0, "dbserver " DBSERVER_VERSION "\n", ""},
        {{"--version", "--bogus"}, 0, "dbserver " DBSERVER_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "dbserver: The following argument was not expected: --bogus\n" + more},
        {{"--headless", "--bogus", "-x"},
         2,
         "",
         "dbserver: The following arguments were not expected: --bogus -x\n" + more},
        // Qt's options are taken only for a window.
        {{"--headless", "-platform", "offscreen"},
         2,
         "",
         "dbserver: The following arguments were not expected: -platform offscreen\n" + more},
        {{"--headless", "--target", "9"},
         2,
         "",
         "dbserver: --target: no target series \"9\"; the series:\n" + series + more},
        {{"--headless", "--target", "KONDO"},
         2,
         "",
         "dbserver: --target: no target series \"KONDO\"; the series:\n" + series + more},
        {{"--json"}, 2, "", "dbserver: --json needs --list-ports or --scan\n" + more},
        {{"--target", "2"}, 2, "", "dbserver: --target needs --headless or --scan\n" + more},
        {{"--headless", "--list-ports"}, 2, "", "dbserver: --headless excludes --list-ports\n" + more},
        {{"--start"}, 2, "", "dbserver: --start requires --headless\n" + more},
        {{"--headless", "--port"}, 2, "", "dbserver: --port: 1 required NAME|PATH missing\n" + more},
        {{"--headless", "--baud", "abc"}, 2, "", baud + "not \"abc\"\n" + more},
        {{"--headless", "--baud", "-5"}, 2, "", baud + "not \"-5\"\n" + more},
        {{"--headless", "--baud", "0"}, 2, "", baud + "not \"0\"\n" + more},
        {{"--headless", "--baud", "host:0"}, 2, "", baud + "not \"host:0\"\n" + more},
        // Nothing to run the window with (a build without Qt says so too).
        {{}, 1, "", "dbserver: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        server = Run(c.args, "server", false);
        EXPECT_EQ(server->ExitCode(), c.exitCode);
        EXPECT_THAT(server->Out(), HasSubstr(c.out));
        if (c.args.empty()) {
            EXPECT_THAT(server->Err(), testing::AllOf(testing::StartsWith(c.err), HasSubstr("--headless")));
        } else {
            EXPECT_EQ(server->Err(), c.err);
        }
        // None of them starts a server.
        EXPECT_THAT(server->Out(), testing::Not(HasSubstr("FormCreate>")));
    }
}

// The pace: the command line's kept to its range as a wrong command line,
// the settings file's refused with the reason; a run says the pace it took.
TEST_F(HeadlessServer, ThePaceIsKeptToItsRange) {
    for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--headless", "--cycle-ms", "0"}, "--cycle-ms: a whole number of milliseconds from 1 to 5"},
             {{"--headless", "--cycle-ms", "6"}, "--cycle-ms: a whole number of milliseconds from 1 to 5"},
             {{"--headless", "--cycle-ms", "x"}, "--cycle-ms: a whole number of milliseconds from 1 to 5"},
             {{"--headless", "--goals-per-cycle", "0"}, "--goals-per-cycle: a whole number of goals from 1 to 30"},
             {{"--headless", "--goals-per-cycle", "31"}, "--goals-per-cycle: a whole number of goals from 1 to 30"},
             {{"--cycle-ms", "1"}, "--headless"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        server = Run(args, "server", false);
        EXPECT_GT(server->ExitCode(), 1);
        EXPECT_THAT(server->Err(), HasSubstr(error));
        EXPECT_THAT(server->Out(), testing::Not(HasSubstr("FormCreate>")));
    }

    WriteFile(settings, "[SYS]\nGOALS_PER_CYCLE=31\n");
    server = Run({"--target", "2", "--port", "krs0", "--baud", "115200", "--start"});
    EXPECT_EQ(server->ExitCode(), kHeadlessFailed);
    EXPECT_THAT(
        Lines(server->Err()),
        testing::Contains("dbserver: SYS GOALS_PER_CYCLE \"31\" in the settings file refused: a whole number of "
                          "goals from 1 to 30; 7 is used"));
    EXPECT_THAT(Lines(server->Out()), testing::Not(testing::Contains(">ActionMotionStart ......executed")));

    // The run's own values stand over the file's.
    WriteFile(settings, "[SYS]\nCYCLE_MS=3\nGOALS_PER_CYCLE=31\n");
    server = Run({"--target", "2", "--port", "ttyNOPE", "--cycle-ms", "1", "--goals-per-cycle", "17"});
    EXPECT_EQ(server->ExitCode(), kHeadlessFailed);
    const auto lines = Lines(server->Out());
    EXPECT_THAT(lines, testing::Contains(" system limit num=16"));
    EXPECT_THAT(lines, testing::Contains(" cycle 1 ms, 17 goals per cycle"));
}

// A folder that others can write may hold their library and their settings:
// nothing is taken from it, and the message names the folder.
TEST_F(HeadlessServer, AProgramFolderOthersCouldChangeIsRefusedByName) {
    const struct {
        const char* what;
        mode_t mode;
        bool otherOwner;
        std::string refusal;
    } cases[] = {
        {"writable by all", 0777, false, "folder " + program.string() + " can be written by other users (mode 0777)"},
        {"another user's", 0755, true, "folder " + program.string() + " belongs to another user (uid 65534)"},
    };
    const std::string stored = "[TARGET]\nINDEX=2\n[SYS]\nCOM=krs0\nBAUD=115200\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && geteuid() != 0) continue;  // only root can give a folder away
        WriteFile(settings, stored);
        ASSERT_EQ(chmod(program.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(program.c_str(), 65534, 65534), 0);
        }
        server = Run({"--target", "2", "--port", "krs0", "--start"});
        EXPECT_EQ(server->ExitCode(), kHeadlessFailed);
        const auto errors = Lines(server->Err());
        EXPECT_THAT(errors, testing::Contains("dbserver: settings not used: " + settings.string() + ": " + c.refusal));
        EXPECT_THAT(errors, testing::Contains("dbserver: Cannot load DLL. (" + (program / kOsprey).string() + ": " +
                                              c.refusal + ")"));
        EXPECT_THAT(Lines(server->Out()), testing::Contains(" " + (program / kOsprey).string() + ": " + c.refusal));
        EXPECT_THAT(server->Out(), testing::Not(HasSubstr(">ActionMotionStart")));
        EXPECT_EQ(ReadFile(settings), stored);
        ASSERT_EQ(chown(program.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    }
    // The same folder, private again, runs.
    WriteFile(settings, stored);
    StartRunning({});
    ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
    EXPECT_EQ(server->ExitCode(), 0);
    EXPECT_EQ(server->Err(), "");
}

// A settings link planted towards a file elsewhere (one only root may
// write) does not make the server replace that file, and the refused save
// is said in the log and on standard error.
TEST_F(HeadlessServer, ASettingsLinkOutOfTheFolderIsNotWrittenThrough) {
    const TTempDir elsewhere;
    // Read as settings, this one would be saved with the port it opens.
    const std::string secret = "[TARGET]\nINDEX=2\n[SYS]\nCOM=ttyNOPE\nBAUD=115200\n";
    WriteFile(elsewhere / "root-only", secret);
    ASSERT_EQ(chmod((elsewhere / "root-only").c_str(), 0600), 0);
    std::filesystem::create_symlink(elsewhere / "root-only", settings);
    StartRunning({});
    ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
    EXPECT_EQ(server->ExitCode(), 0);
    EXPECT_EQ(ReadFile(elsewhere / "root-only"), secret);
    EXPECT_TRUE(std::filesystem::is_symlink(settings));
    const std::string refused = "settings not saved: " + settings.string() +
                                ": could not be replaced (a link must lead to a file in its own folder)";
    EXPECT_TRUE(Logged("FormClose> " + refused)) << server->Out();
    EXPECT_EQ(server->Err(), "dbserver: " + refused + "\n");
}

// A run that ends at start-up has nothing of the user's to keep, and a file
// it could not read keeps what it holds.
TEST_F(HeadlessServer, ARunThatFailsAtStartUpSavesNothing) {
    const struct {
        const char* what;
        std::string stored;
        bool withTargetFile;
        std::string error;
    } cases[] = {
        {"the target file is missing", "[TARGET]\nINDEX=2\n[SYS]\nCOM=ttyNOPE\nBAUD=9600\n", false,
         "dbserver: Cannot load XML file. (" + (program / "arm_kondo.xml").string() + ")"},
        {"the settings hold NUL bytes", std::string("[TARGET]\nINDEX=2\n[SYS]\nCOM=krs0\n\0\0\0\0", 34), true,
         "dbserver: settings not used: " + settings.string() + ": holds NUL bytes, which no settings text has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(settings, c.stored);
        std::filesystem::remove(program / "arm_kondo.xml");
        if (c.withTargetFile) WriteFile(program / "arm_kondo.xml", KondoFile({0, 1, 2}));
        server = Run({});
        EXPECT_EQ(server->ExitCode(), kHeadlessFailed);
        EXPECT_THAT(Lines(server->Err()), testing::Contains(c.error));
        EXPECT_EQ(ReadFile(settings), c.stored);
    }
}

// Values are quoted in part, and a target file far larger than any robot's
// is not read at all.
TEST_F(HeadlessServer, HugeValuesAreQuotedInPartAndAHugeTargetFileIsRefused) {
    const std::string kondo = (program / "arm_kondo.xml").string();
    WriteFile(program / "arm_kondo.xml", "<?xml version=\"1.0\"?><root><components><device><ID>" +
                                             std::string(2u << 20, 'x') + "</ID></device></components></root>");
    server = Run({"--target", "2", "--port", "krs0", "--baud", "115200"});
    EXPECT_EQ(server->ExitCode(), kHeadlessFailed);
    EXPECT_LT(server->Err().size(), 4096u);
    EXPECT_THAT(server->Err(), HasSubstr("xxx...' is not a valid integer value"));
    EXPECT_LT(server->Out().size(), 64u << 10);
    EXPECT_THAT(Lines(server->Out()), testing::Contains(testing::StartsWith(" ID=" + std::string(200, 'x') + "...")));

    // Sparse: no disk space, and refused before a byte of it is read.
    WriteFile(program / "arm_kondo.xml", KondoFile({0, 1, 2}));
    std::filesystem::resize_file(program / "arm_kondo.xml", 100u << 20);
    server = Run({"--target", "2", "--port", "krs0", "--baud", "115200"});
    EXPECT_EQ(server->ExitCode(), kHeadlessFailed);
    EXPECT_THAT(Lines(server->Err()), testing::Contains("dbserver: Cannot load XML file. (" + kondo +
                                                        ": larger than 16 MB (104857600 bytes))"));
}

TEST_F(HeadlessServer, ATerminationSignalEndsAStartUpThatBlocks) {
    // Loading the driver never ends, and the signals are blocked by then.
    std::filesystem::remove(program / kOsprey);
    Place(NEVER_LOADING_OSPREY_LIBRARY, program);
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server = Run({"--target", "2", "--port", "krs0", "--baud", "115200"});
        ASSERT_TRUE(WaitLogged("TargetChange> Load Device DLL")) << server->Out() << server->Err();
        ASSERT_EQ(kill(server->Pid(), c.signal), 0);
        EXPECT_EQ(server->ExitCode(20s), kHeadlessFailed);
        EXPECT_EQ(server->Err(), std::string("dbserver: ") + c.name + " during start-up; ending without shutdown\n");
    }
}

TEST_F(HeadlessServer, ASecondServerOfTheSameBlockEndsAndTheFirstRunsOn) {
    StartRunning();
    auto second = Run({"--target", "2", "--port", "krs0", "--baud", "115200", "--start"}, "second");
    EXPECT_EQ(second->ExitCode(), kHeadlessFailed);
    EXPECT_THAT(second->Err(), HasSubstr("another copy of dbserver with the block " + block.name + " runs already"));
    EXPECT_EQ(second->Out(), "");
    EXPECT_TRUE(server->Running());
    ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
    EXPECT_EQ(server->ExitCode(), 0);
}

// Legs on one bus, arms on another: each server with a block, a port and a
// data folder of its own, both driving their servos at once.
TEST_F(HeadlessServer, TwoServersWithBlocksOfTheirOwnRunSideBySide) {
    TStrictBus arms({0, 1}, 115200, "krs-arms");
    const std::filesystem::path armsFolder = folder / "arms";
    std::filesystem::create_directory(armsFolder);
    WriteFile(armsFolder / "arm_kondo.xml", KondoFile({0, 1}, "krs-arms"));
    TBlockNameGuard armsBlock;
    StartRunning();
    auto second = std::make_unique<TProcess>(
        program / "dbserver",
        std::vector<std::string>{"--block-name", armsBlock.name, "--headless", "--data-dir", armsFolder.string(),
                                 "--target", "2", "--baud", "115200", "--start"},
        Options("arms"));
    ASSERT_TRUE(WaitFor([&] {
        return !second->Running() || second->Out().find(">TMyThreadPoll ......executed") != std::string::npos;
    })) << second->Err();
    TBlockClient legs = TBlockClient::Open(block.name);
    TBlockClient armsClient = TBlockClient::Open(armsBlock.name);
    ASSERT_TRUE(legs.IsOpen() && armsClient.IsOpen());
    for (const auto& [client, goal] : {std::pair{&legs, 25.0}, std::pair{&armsClient, -35.0}}) {
        block::StoreGain(client->Map(), 0);
        block::Store(client->Map(), TDoubleArea::wangle, 1, goal);
        block::StoreTorqueOn(client->Map(), 1, 1);
    }
    EXPECT_TRUE(WaitFor([&] {
        return std::abs(block::Load(legs.Map(), TDoubleArea::rangle, 1) - 25.0) < 0.5 &&
               std::abs(block::Load(armsClient.Map(), TDoubleArea::rangle, 1) + 35.0) < 0.5;
    }));
    EXPECT_NEAR(sim.State(1).present, 7500 + 25.0 * kGainOfAngle, 15);
    EXPECT_NEAR(arms.sim.State(1).present, 7500 - 35.0 * kGainOfAngle, 15);
    for (auto* process : {server.get(), second.get()}) {
        ASSERT_EQ(kill(process->Pid(), SIGTERM), 0);
        EXPECT_EQ(process->ExitCode(), 0) << process->Err();
    }
}

TEST(HeadlessOneCopyLock, TheDefaultBlockKeepsTheProgramFilesLockAndEveryOtherBlockHasItsOwn) {
    using TGuard = platform::TSingleInstance::TGuard;
    const TOneCopyLock standard = OneCopyLockOf(DBS_MEMMAP_NAME, "dbserver");
    EXPECT_EQ(standard.name, "dbserver");
    EXPECT_EQ(standard.guard, TGuard::ProgramFile);
    EXPECT_EQ(standard.what, "dbserver");

    const TOneCopyLock arms = OneCopyLockOf("/arms", "dbserver");
    EXPECT_EQ(arms.name, "dbserver-block-%2Farms");
    EXPECT_EQ(arms.guard, TGuard::Name);
    EXPECT_EQ(arms.what, "dbserver with the block /arms");
    // Whatever the program file is called: the block is what two servers share.
    EXPECT_EQ(OneCopyLockOf("/arms", "dbserver-copy").name, arms.name);
    // Names that differ only in bytes a file name cannot hold stay apart.
    EXPECT_NE(OneCopyLockOf("/a_b", "dbserver").name, OneCopyLockOf("/a/b", "dbserver").name);
    EXPECT_NE(OneCopyLockOf("/a%2Fb", "dbserver").name, OneCopyLockOf("/a/b", "dbserver").name);
    EXPECT_EQ(OneCopyLockOf("Global\\arms", "dbserver").name, "dbserver-block-Global%5Carms");
}

TEST_F(HeadlessServer, AScanFindsTheServosAtTheirRateWritesTheTargetFileAndTheServerRunsOnIt) {
    TStrictBus bus({1, 4}, 57600, "krs57");
    std::filesystem::remove(program / "arm_kondo.xml");
    server =
        Run({"--scan", "--target", "KONDO KRS Series", "--port", "krs57", "--baud", "115200,57600", "--write-target"},
            "scan", false);
    ASSERT_EQ(server->ExitCode(), 0) << server->Err();
    EXPECT_THAT(Lines(server->Out()),
                ElementsAre("ID  1    57600 baud  position 7500", "ID  4    57600 baud  position 7500"));
    // On a pipe, no progress line.
    EXPECT_THAT(server->Err(), Not(HasSubstr("tried")));
    EXPECT_THAT(server->Err(), HasSubstr("--baud 57600"));
    const std::string file = ReadFile(program / "arm_kondo.xml");
    EXPECT_THAT(file, HasSubstr("<ifname>krs57</ifname>"));
    EXPECT_THAT(file, HasSubstr("<baudrate>57600</baudrate>"));
    EXPECT_THAT(file, HasSubstr("<ID>1</ID>\n      <Name>KRS2552RHV</Name>"));
    EXPECT_THAT(file, HasSubstr("<ID>4</ID>"));

    // The server takes the file's port; the rate as the scan said.
    server = Run({"--target", "2", "--baud", "57600", "--start"});
    ASSERT_TRUE(WaitLogged(">TMyThreadPoll ......executed")) << server->Out() << server->Err();
    TBlockClient client = TBlockClient::Open(block.name);
    ASSERT_TRUE(client.IsOpen()) << client.Error();
    const PMemMap map = client.Map();
    block::StoreGain(map, 0);
    const double goals[] = {20, -30};
    for (int i = 0; i < 2; ++i) {
        block::Store(map, TDoubleArea::wangle, i, goals[i]);
        block::StoreTorqueOn(map, i, 1);
    }
    EXPECT_TRUE(WaitFor([&] {
        return std::abs(block::Load(map, TDoubleArea::rangle, 0) - goals[0]) < 0.5 &&
               std::abs(block::Load(map, TDoubleArea::rangle, 1) - goals[1]) < 0.5;
    }));
    EXPECT_NEAR(bus.sim.State(4).present, 7500 + goals[1] * kGainOfAngle, 15);

    // While the server drives the bus, a scan leaves it alone and says who has it.
    auto scan = Run({"--scan", "--target", "2", "--port", "krs57"}, "second", false);
    EXPECT_EQ(scan->ExitCode(), 1);
    // Under an emulator the system shows the emulator's name for the server.
    EXPECT_THAT(scan->Err(), testing::ContainsRegex("held by another program: (dbserver|qemu-[a-z0-9]+) \\(pid " +
                                                    std::to_string(server->Pid()) + "\\)"));
    EXPECT_EQ(scan->Out(), "");
    ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
    EXPECT_EQ(server->ExitCode(), 0);
}

TEST_F(HeadlessServer, AScanSaysWhatItTriedAndRefusesWhatItCannotDo) {
    TStrictBus bus({3}, 115200, "krs115");
    struct TCase {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    };
    const TCase cases[] = {
        // The series' own rates by default; JSON for scripts.
        {{"--target", "2", "--port", "krs115", "--json"},
         0,
         "[{\"id\":3,\"baud\":115200,\"position\":7500,\"model\":null,\"model_number\":null}]\n",
         ""},
        {{"--target", "2", "--port", "krs115", "--baud", "9600"},
         1,
         "",
         "no servo answered on krs115 at 9600 baud (IDs 0 to 31 tried at each)"},
        {{"--target", "2", "--port", "krs115", "--baud", "9600", "--baud", "19200,38400", "--json"},
         1,
         "[]\n",
         "at 9600, 19200 or 38400 baud"},
        {{"--target", "2", "--port", "nothing-here"}, 1, "", "no port \"nothing-here\" is listed"},
        {{"--target", "2", "--port", "krs115", "--write-target"}, 1, "", "arm_kondo.xml is there already; --force"},
        {{"--target", "2", "--port", "krs115", "--baud", "fast"}, 2, "", "--baud \"fast\": a positive number"},
        {{"--target", "2", "--port", "krs115", "--baud", "115200,"}, 2, "", "a positive number"},
        {{"--target", "2", "--port", "krs115", "--baud", "-115200"}, 2, "", "a positive number"},
        {{"--target", "2"}, 2, "", "--scan needs --target and --port"},
        {{"--target", "Go Simulation!", "--port", "krs115"}, 2, "", "reached over the network"},
        {{"--target", "2", "--port", "krs115", "--headless"}, 2, "", "--headless excludes --scan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args{"--scan"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        server = Run(args, "scan", false);
        EXPECT_EQ(server->ExitCode(), c.code);
        EXPECT_EQ(server->Out(), c.out);
        EXPECT_THAT(server->Err(), HasSubstr(c.err));
    }
    // The file that was there is as it was; --force replaces it.
    EXPECT_EQ(ReadFile(program / "arm_kondo.xml"), KondoFile({0, 1, 2}));
    server = Run({"--scan", "--target", "2", "--port", "krs115", "--write-target", "--force"}, "scan", false);
    EXPECT_EQ(server->ExitCode(), 0) << server->Err();
    EXPECT_THAT(ReadFile(program / "arm_kondo.xml"), HasSubstr("<ifname>krs115</ifname>"));
}

TEST_F(HeadlessServer, AScanOnATerminalShowsItsProgressAndClearsItBeforeTheResult) {
    TStrictBus bus({2}, 115200, "krs-tty");
    const krs_sim::TUniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128];
    ASSERT_TRUE(master.Valid() && grantpt(master.Get()) == 0 && unlockpt(master.Get()) == 0 &&
                ptsname_r(master.Get(), name, sizeof name) == 0);
    // Held, so that what the scan writes stays to be read after it ended.
    const krs_sim::TUniqueFd slave(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    TProcessOptions options = Options("scan");
    options.err = name;
    auto scan = std::make_unique<TProcess>(
        program / "dbserver",
        std::vector<std::string>{"--scan", "--target", "2", "--port", "krs-tty", "--baud", "115200"}, options);
    EXPECT_EQ(scan->ExitCode(), 0);
    EXPECT_EQ(scan->Out(), "ID  2   115200 baud  position 7500\n");
    std::string shown;
    pollfd ready{master.Get(), POLLIN, 0};
    while (poll(&ready, 1, 100) == 1) {
        char buffer[4096];
        const ssize_t got = read(master.Get(), buffer, sizeof buffer);
        if (got <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_THAT(shown, HasSubstr("scan: 115200 baud, ID 0 (0 of 32 tried, 0 answered)"));
    EXPECT_THAT(shown, HasSubstr("scan: 115200 baud, ID 31 (31 of 32 tried, 1 answered)"));
    // The line is gone at the end.
    EXPECT_THAT(shown, testing::EndsWith("\r\x1b[K"));
}

TEST_F(HeadlessServer, WithoutRatesAScanTriesTheSeriesOwnAndThatOfTheTargetFile) {
    TStrictBus bus({6}, 57600, "krs-file");
    std::string file = KondoFile({6}, "krs-file");
    file.replace(file.find("115200"), 6, "57600");
    WriteFile(program / "arm_kondo.xml", file);
    server = Run({"--scan", "--target", "2", "--port", "krs-file"}, "scan", false);
    EXPECT_EQ(server->ExitCode(), 0) << server->Err();
    EXPECT_EQ(server->Out(), "ID  6    57600 baud  position 7500\n");

    // A file that does not read adds no rate, and stops nothing.
    WriteFile(program / "arm_kondo.xml", "<root><interface><baudrate>57600</baudrate>");
    server = Run({"--scan", "--target", "2", "--port", "krs-file"}, "scan", false);
    EXPECT_EQ(server->ExitCode(), 1);
    // (Under an emulator the fast rates are not taken: the line names those tried.)
    EXPECT_THAT(server->Err(), HasSubstr("no servo answered on krs-file at 115200"));
    EXPECT_THAT(server->Err(), Not(HasSubstr("57600")));
}

TEST_F(HeadlessServer, ASignalEndsAScanBetweenTwoPingsWithWhatItFound) {
    // At 9600 baud first, where nothing answers: each ping waits out its time.
    TStrictBus bus({0}, 115200, "krs-slow");
    server = Run({"--scan", "--target", "2", "--port", "krs-slow", "--baud", "115200,9600,19200,38400,57600,9600"},
                 "scan", false);
    ASSERT_TRUE(WaitFor([&] { return bus.sim.Packets().size() > 33; }));
    ASSERT_EQ(kill(server->Pid(), SIGINT), 0);
    EXPECT_EQ(server->ExitCode(), 130);
    EXPECT_EQ(server->Out(), "ID  0   115200 baud  position 7500\n");
    EXPECT_THAT(server->Err(), HasSubstr("scan interrupted"));
}

TEST(HeadlessPortEntry, TakesANameOrAPathThatLeadsToTheEntrysDevice) {
    TTempDir dir;
    WriteFile(dir / "device", "");
    std::filesystem::create_symlink(dir / "device", dir / "link");
    std::filesystem::create_symlink(dir / "link", dir / "by-id");
    WriteFile(dir / "other", "");
    // A device file, as ports are.
    std::filesystem::create_symlink("/dev/null", dir / "null-link");
    const std::vector<TPortEntry> entries{
        {"ttyS0", "", ""},  // opened as /dev/ttyS0
        {"sim0", "", (dir / "link").string()},
        {"null0", "", (dir / "null-link").string()},
        {"NETWORK", "Socket", ""},
    };
    const struct {
        std::string text;
        std::optional<std::string> entry;
    } cases[] = {
        {"ttyS0", "ttyS0"},
        {"NETWORK", "NETWORK"},
        {"/dev/ttyS0", "ttyS0"},
        {(dir / "link").string(), "sim0"},
        {(dir / "device").string(), "sim0"},
        {(dir / "by-id").string(), "sim0"},
        {"/dev/null", "null0"},
        {(dir / "other").string(), std::nullopt},
        {(dir / "missing").string(), std::nullopt},
        {"ttyS1", std::nullopt},
        {"sim", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PortEntryOf(entries, c.text), c.entry) << c.text;
}

TEST(HeadlessPortReopen, LooksAtDeviceChangesAndEachSecondAndPausesLongerAfterEachFailedOpen) {
    TPortReopen reopen;
    const auto t0 = TPortReopen::Clock::time_point{} + 1h;
    EXPECT_FALSE(reopen.Due(t0, true));  // nothing was lost
    reopen.Lost(t0);
    EXPECT_TRUE(reopen.Waiting());
    EXPECT_FALSE(reopen.Due(t0 + 500ms, false));
    EXPECT_TRUE(reopen.Due(t0 + 500ms, true));
    // The next look a second after the last one, or at a device change.
    EXPECT_FALSE(reopen.Due(t0 + 1400ms, false));
    EXPECT_TRUE(reopen.Due(t0 + 1500ms, false));
    // Each failed open pauses longer, up to a limit; a device change does
    // not cut a pause short.
    auto t = t0 + 1500ms;
    for (const auto pause : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
        SCOPED_TRACE(pause.count());
        EXPECT_EQ(reopen.Failed(t), pause);
        EXPECT_FALSE(reopen.Due(t + pause - 1ms, true));
        t += pause;
        EXPECT_TRUE(reopen.Due(t, false));
    }
    reopen.Opened();
    EXPECT_FALSE(reopen.Waiting());
    EXPECT_FALSE(reopen.Due(t + 1h, true));
    // The next loss starts with the first pause again.
    reopen.Lost(t);
    EXPECT_EQ(reopen.Failed(t), 1s);
}

TEST(FirstStartHint, NamesTheSeriesWithADriverAndWhereItsFileGoes) {
    const TTempDir folder;
    WriteFile(folder / "arm_futaba.xml", "");
    const std::string f = folder.Path().string();
    const auto only = [](std::vector<std::string> files) {
        return [files](const std::string& file) { return std::find(files.begin(), files.end(), file) != files.end(); };
    };
    const std::string osprey = DriverFileName("osprey");
    const std::string heron = DriverFileName("heron");
    const struct {
        int chosen;
        TChooser chooser;
        std::vector<std::string> installed;
        std::string hint;
    } cases[] = {
        {0,
         TChooser::Option,
         {osprey},
         "a driver is installed for \"KONDO KRS Series\": --target \"KONDO KRS Series\" chooses it, and its target "
         "file is expected at " +
             f + "/arm_kondo.xml (RosterPad --dir " + f +
             " makes one; so does dbserver --scan --target \"KONDO KRS Series\" --port PORT --write-target)"},
        {0,
         TChooser::TargetList,
         {heron},
         "a driver is installed for \"FUTABA RS Series\": the Target list chooses it, and its target file is " + f +
             "/arm_futaba.xml"},
        {2,
         TChooser::Option,
         {heron, osprey},
         "\"KONDO KRS Series\": its target file is expected at " + f + "/arm_kondo.xml (RosterPad --dir " + f +
             " makes one; so does dbserver --scan --target \"KONDO KRS Series\" --port PORT --write-target)"},
        {-1,
         TChooser::Option,
         {heron, osprey},
         "drivers are installed for \"FUTABA RS Series\", \"KONDO KRS Series\": --target chooses one, and its target "
         "file is expected in " +
             f + " (RosterPad --dir " + f +
             " makes one; so does dbserver --scan --target TEXT --port PORT --write-target)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(FirstStartHint(c.chosen, folder.Path(), c.chooser, only(c.installed)), c.hint);
    }
    EXPECT_THAT(FirstStartHint(0, folder.Path(), TChooser::Option, only({})),
                testing::StartsWith("no target series has its driver installed (looked in "));
}

TEST(HeadlessTargetIndex, TakesTheSelectorTextOrAnIndex) {
    const struct {
        const char* text;
        std::optional<int> index;
    } cases[] = {
        {"ROBOTIS Dynamixel Series", 0},
        {"Go Simulation!", 4},
        {"0", 0},
        {"4", 4},
        {"5", std::nullopt},
        {"-1", std::nullopt},
        {"2 ", std::nullopt},
        {"KONDO KRS Series ", std::nullopt},
        // In any case, as a target file's ifname.
        {"kondo krs series", 2},
        {"go SIMULATION!", 4},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TargetIndexOf(c.text), c.index) << '"' << c.text << '"';
}

}  // namespace
