// The simulator itself: its ID lists, its servos' motion, its virtual port
// link, and the krs-sim program end to end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "krs_bus.h"
#include "port_link.h"
#include "common/command_line_case.h"
#include "common/program_command.h"
#include "common/program_process.h"
#include "random_faults.h"
#include "raw_pty.h"
#include "serial_port.h"
#include "common/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using krs_sim::ParseIdList;

TEST(IdList, RangesAndLists) {
    EXPECT_EQ(ParseIdList("0-5"), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ParseIdList("7"), (std::vector<uint8_t>{7}));
    EXPECT_EQ(ParseIdList("9,1,3-4"), (std::vector<uint8_t>{1, 3, 4, 9}));
    EXPECT_EQ(ParseIdList("31"), (std::vector<uint8_t>{31}));
    for (const char* bad : {"", "32", "5-2", "a", "1,", "-3", "1-", "0-100", "1 2", "1,1", "3-4,3", "0-5,2-3"})
        EXPECT_THROW(ParseIdList(bad), std::invalid_argument) << '"' << bad << '"';
}

TEST(Servo, MovesTowardItsGoalAtItsSpeed) {
    krs_sim::TKrsServo servo(1, 0.0);
    const uint8_t to9000[] = {0x81, 9000 >> 7, 9000 & 0x7F};
    const auto reply = servo.Answer(to9000, 3, 115200, 0.0);
    ASSERT_TRUE(reply.has_value());
    // The reply tells where the servo stood when the command came.
    EXPECT_EQ((*reply)[1] * 128 + (*reply)[2], krs_sim::TKrsServo::kStartPosition);
    servo.Advance(0.05);  // 50 ms at speed 127
    EXPECT_EQ(servo.State().present, 7500 + 635);
    servo.Advance(1.0);
    EXPECT_EQ(servo.State().present, 9000);

    const uint8_t slow[] = {0xC1, 2, 10};
    ASSERT_TRUE(servo.Answer(slow, 3, 115200, 1.0).has_value());
    const uint8_t to8000[] = {0x81, 8000 >> 7, 8000 & 0x7F};
    servo.Answer(to8000, 3, 115200, 1.0);
    servo.Advance(1.5);
    EXPECT_EQ(servo.State().present, 9000 - 500);

    // Free: it stays where it is.
    const uint8_t freeCommand[] = {0x81, 0, 0};
    servo.Answer(freeCommand, 3, 115200, 1.5);
    servo.Advance(5.0);
    EXPECT_EQ(servo.State().present, 8500);
    EXPECT_FALSE(servo.State().torque);
}

TEST(Servo, AnswersWithTheReplyBytes) {
    krs_sim::TKrsServo servo(3, 0.0);
    servo.SetCurrent(-5);
    servo.SetTemperatureRaw(77);
    const uint8_t readCurrent[] = {0xA3, 3};
    EXPECT_EQ(servo.Answer(readCurrent, 2, 115200, 0), (std::array<uint8_t, 3>{0x23, 3, 0x45}));
    const uint8_t readTemperature[] = {0xA3, 4};
    EXPECT_EQ(servo.Answer(readTemperature, 2, 115200, 0), (std::array<uint8_t, 3>{0x23, 4, 77}));
    const uint8_t writeStretch[] = {0xC3, 1, 33};
    EXPECT_EQ(servo.Answer(writeStretch, 3, 115200, 0), (std::array<uint8_t, 3>{0x43, 1, 33}));
    EXPECT_EQ(servo.State().stretch, 33);
    krs_sim::TKrsServo zero(0, 0.0);
    const uint8_t position[] = {0x80, 0, 0};
    EXPECT_EQ((*zero.Answer(position, 3, 115200, 0))[0], 0x80);
    EXPECT_EQ((*zero.Answer(position, 3, 1250000, 0))[0], 0x00);
}

TEST(Sim, WireTimeEmulationDelaysTheReply) {
    krs_sim::TKrsSimOptions options = BusOptions({1}, 9600);
    options.wireTime = true;
    TKrsBus bus(options);
    TDrvStatus status = 0;
    // 3 bytes out and 3 back at 9600 baud take 6.9 ms.
    const auto took = Took([&] { EXPECT_EQ(KRS_Ping(bus.Handle(), 1, &status), 1); });
    EXPECT_GE(took.count(), 6);
    EXPECT_LT(took.count(), 2000);
}

TEST(Sim, StrictServosAnswerOnlyAtTheirRateWhileTheEchoComesAtAny) {
    krs_sim::TKrsSimOptions options = BusOptions({1}, 57600);
    options.onlyAtBaudrate = true;
    TKrsBus bus(options, 115200);
    TDrvStatus status = 0;
    EXPECT_EQ(KRS_Ping(bus.Handle(), 1, &status), 0);
    EXPECT_EQ(status, 0x0100);
    EXPECT_TRUE(bus.sim.Packets().empty());
    // Without echo cancellation the echo is taken for the reply: it came.
    KRS_SetEchoCancel(0);
    EXPECT_EQ(KRS_Ping(bus.Handle(), 1, &status), 0);
    EXPECT_EQ(status, 0x0800);
    KRS_SetEchoCancel(1);

    ASSERT_EQ(KRS_SetBaudrate(bus.Handle(), 57600), 1);
    EXPECT_EQ(KRS_Ping(bus.Handle(), 1, &status), 1);
    EXPECT_EQ(bus.sim.Packets().size(), 1u);
}

constexpr uid_t kNobody = 65534;

// In a process of its own: takes the port as the driver does and is killed
// holding it. True when it was.
bool ClaimAndDie(const std::string& path) {
    const pid_t server = fork();
    if (server == 0) {
        osprey::TSerialPort port;
        if (port.Open(path.c_str(), 115200)) raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    return waitpid(server, &status, 0) == server && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// In a process of its own: whether the port opens as the driver opens it.
bool OpensElsewhere(const std::string& path) {
    const pid_t other = fork();
    if (other == 0) {
        osprey::TSerialPort port;
        _exit(port.Open(path.c_str(), 115200) ? 0 : 1);
    }
    int status = 0;
    return waitpid(other, &status, 0) == other && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// As an unprivileged user, with the simulator of that user: 0 when a killed
// server's claim was dropped and a live one kept; else what failed.
int ClaimsOfAKilledAndALiveServer() {
    krs_sim::TKrsSim sim(BusOptions({1}));
    const std::string path = sim.DevicePath();
    if (!ClaimAndDie(path)) return 10;
    // The simulator drops the claim once it has seen the close.
    TOpenPort port;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port.Get() == 0 && std::chrono::steady_clock::now() < giveUp) {
        port.Reset(KRS_OpenPort(path.c_str(), 115200));
        if (port.Get() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port.Get() == 0) return 11;
    TDrvStatus status = 0;
    if (KRS_Ping(port.Get(), 1, &status) != 1) return 12;
    // A claim whose holder lives stays.
    if (OpensElsewhere(path)) return 13;
    port.Reset();
    if (!OpensElsewhere(path)) return 14;
    return 0;
}

TEST(Sim, DropsTheClaimOfAKilledServerAndKeepsALiveOne) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user (root is never refused a claimed port)";
    const pid_t child = fork();
    if (child == 0) {
        int code = 2;
        if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0)
            code = ClaimsOfAKilledAndALiveServer();
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 11: the killed server's claim kept the port from every later open.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The line settings of the simulator's terminal, read as another program
// would see them at open; nullopt when it does not open.
std::optional<termios> LineSettings(const std::string& path) {
    const krs_sim::TUniqueFd line(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios settings{};
    if (!line.Valid() || tcgetattr(line.Get(), &settings) != 0) return std::nullopt;
    return settings;
}

bool SameLine(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           cfgetispeed(&a) == cfgetispeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A driver leaves its line settings behind (parity check, local line, its
// rate); the next program, a server under wine among them, must find the
// line raw as the simulator made it, whether the driver closed or was killed.
TEST(Sim, PutsTheLineBackOnceTheLastOtherCloses) {
    krs_sim::TKrsSim sim(BusOptions({1}));
    const std::string path = sim.DevicePath();
    const std::optional<termios> at_start = LineSettings(path);
    ASSERT_TRUE(at_start.has_value());
    for (const bool killed : {false, true}) {
        if (killed) {
            ASSERT_TRUE(ClaimAndDie(path));
        } else {
            ASSERT_TRUE(OpensElsewhere(path));
        }
        // Each look is an open and a close of its own: the line must lie
        // idle between them.
        std::optional<termios> now;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            std::this_thread::sleep_for(2 * krs_sim::TKrsSim::kLineIdleBeforeRestore);
            now = LineSettings(path);
        } while (!(now && SameLine(*now, *at_start)) && std::chrono::steady_clock::now() < giveUp);
        ASSERT_TRUE(now.has_value()) << "killed: " << killed;
        EXPECT_TRUE(SameLine(*now, *at_start))
            << "killed: " << killed << ", iflag " << std::hex << now->c_iflag << " at start " << at_start->c_iflag;
    }
    // While another holds the line, its settings stay as that one set them,
    // also when it closed and opened it again at once.
    for (int open = 0; open < 2; ++open) {
        osprey::TSerialPort port;
        ASSERT_TRUE(port.Open(path.c_str(), 115200));
        std::this_thread::sleep_for(2 * krs_sim::TKrsSim::kLineIdleBeforeRestore);
        const std::optional<termios> held = LineSettings(path);
        ASSERT_TRUE(held.has_value());
        EXPECT_NE(held->c_iflag & INPCK, 0U) << "open " << open;
    }
}

TEST(PortLink, PublishedAndRemoved) {
    TTempDir dir;
    TRawPty pty;
    {
        const krs_sim::TPortLink link(dir.Path(), "bus", pty.Path());
        EXPECT_EQ(link.Path(), dir / "bus");
        EXPECT_EQ(fs::read_symlink(link.Path()), fs::path(pty.Path()));
        // A second simulator may not take a live port's name.
        EXPECT_THROW(krs_sim::TPortLink(dir.Path(), "bus", pty.Path()), std::runtime_error);
    }
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "bus")));

    // A link left behind by a simulator that has ended is taken over.
    fs::create_symlink("/dev/pts/no-such-terminal", dir / "stale");
    {
        const krs_sim::TPortLink link(dir.Path(), "stale", pty.Path());
        EXPECT_EQ(fs::read_symlink(dir / "stale"), fs::path(pty.Path()));
        // Someone else's link in its place is left alone at the end.
        fs::remove(dir / "stale");
        fs::create_symlink("/dev/null", dir / "stale");
    }
    EXPECT_EQ(fs::read_symlink(dir / "stale"), fs::path("/dev/null"));
    for (const char* bad : {"", ".hidden", "a/b"})
        EXPECT_THROW(krs_sim::TPortLink(dir.Path(), bad, pty.Path()), std::runtime_error) << bad;
}

// The program, run as a person would, in a virtual port folder of its own.
class TSimProgram {
public:
    TSimProgram(const fs::path& runtimeDir, std::vector<std::string> arguments) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        output_ = krs_sim::TUniqueFd(pipeFds[0]);
        const krs_sim::TUniqueFd writeEnd(pipeFds[1]);

        std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtimeDir.string()};
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string(*entry).rfind("XDG_RUNTIME_DIR=", 0) != 0) environment.emplace_back(*entry);
        arguments = ProgramCommand(KRS_SIM_PROGRAM, arguments);
        std::vector<char*> argv, envp;
        for (std::string& a : arguments) argv.push_back(a.data());
        for (std::string& e : environment) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
        const int failed = posix_spawn(&pid_, arguments[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) throw std::runtime_error("posix_spawn");
    }
    ~TSimProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    TSimProgram(const TSimProgram&) = delete;
    TSimProgram& operator=(const TSimProgram&) = delete;

    // The first line the program prints, within a few seconds.
    std::string FirstLine() {
        std::string line;
        pollfd wait{output_.Get(), POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 5000) == 1 && read(output_.Get(), &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void Signal(int signal) { kill(pid_, signal); }
    // Exit status, or -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    krs_sim::TUniqueFd output_;
};

class SimProgram : public testing::TestWithParam<int> {};

TEST_P(SimProgram, PublishesItsPortUntilSignalled) {
    TTempDir runtime;
    TSimProgram program(runtime.Path(), {"--ids", "0-5", "--link", "test-bus", "--no-echo"});
    const std::string path = program.FirstLine();
    ASSERT_EQ(path, (runtime / "dbserver-ports" / "test-bus").string());
    ASSERT_TRUE(fs::is_symlink(path));

    KRS_SetEchoCancel(0);
    TOpenPort port(KRS_OpenPort(path.c_str(), 115200));
    ASSERT_NE(port.Get(), 0u);
    KRS_SetTimeOutOffset(port.Get(), TKrsBus::kRoomyOffsetMs);
    TDrvStatus status = 0;
    EXPECT_EQ(KRS_Ping(port.Get(), 0, &status), 1);
    EXPECT_EQ(KRS_Ping(port.Get(), 5, &status), 1);
    KRS_SetTimeOutOffset(port.Get(), 5);
    EXPECT_EQ(KRS_Ping(port.Get(), 6, &status), 0);
    KRS_SetEchoCancel(1);

    program.Signal(GetParam());
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
    EXPECT_EQ(KRS_Active(port.Get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProgram, testing::Values(SIGINT, SIGTERM));

TEST(RandomFaults, DrawEveryKindWithItsFault) {
    std::mt19937 random(7);
    std::map<krs_sim::TFaultKind, int> seen;
    for (int n = 0; n < 2000; ++n) {
        krs_sim::TFaultKind kind{};
        const krs_sim::TServoFaults f = krs_sim::RandomFault(random, &kind);
        ++seen[kind];
        const bool any =
            f.noReply || f.shortReply >= 0 || f.wrongReplyByte || f.lateReplyMs > 0 || !f.strayBytes.empty();
        EXPECT_EQ(any, kind != krs_sim::TFaultKind::None);
        if (kind == krs_sim::TFaultKind::ShortReply) {
            EXPECT_TRUE(f.shortReply >= 0 && f.shortReply <= 2);
        }
        if (kind == krs_sim::TFaultKind::LateReply) {
            EXPECT_TRUE(f.lateReplyMs >= 5 && f.lateReplyMs <= 60);
        }
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_GT(seen[krs_sim::TFaultKind::None], 500);
}

TEST(SimProgram, RandomFaultsComeAndGo) {
    TTempDir runtime;
    TSimProgram program(runtime.Path(), {"--ids", "0-5", "--link", "faulty", "--random-faults", "5", "--seed", "3"});
    const std::string path = program.FirstLine();
    ASSERT_FALSE(path.empty());
    TOpenPort port(KRS_OpenPort(path.c_str(), 115200));
    ASSERT_NE(port.Get(), 0u);
    KRS_SetTimeOutOffset(port.Get(), 20);
    bool answered = false;
    bool failed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (uint8_t id = 0; !(answered && failed) && std::chrono::steady_clock::now() < deadline; id = (id + 1) % 6) {
        TDrvStatus status = 0;
        (KRS_Ping(port.Get(), id, &status) == 1 ? answered : failed) = true;
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(failed);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

TEST(SimProgram, RefusesAVirtualPortFolderThatOthersCanWrite) {
    TTempDir runtime;
    fs::create_directory(runtime / "dbserver-ports");
    fs::permissions(runtime / "dbserver-ports", fs::perms::all);
    TSimProgram program(runtime.Path(), {"--ids", "0", "--link", "test-bus"});
    const std::string published = program.FirstLine();
    if (!published.empty()) program.Signal(SIGTERM);  // it runs on: end it
    EXPECT_EQ(published, "");
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(runtime / "dbserver-ports" / "test-bus")));
}

// A wrong command line ends with code 2 and its reason, before anything
// is made; --version and --help need nothing else.
TEST(SimProgram, CommandLine) {
    TTempDir runtime;
    const std::string more = "Run with --help for more information.\n";
    const std::string ids = "krs-sim: --ids: servo IDs 0 to 31, like 0-5 or 1,3,7-9, not ";
    const TCommandLineCase cases[] = {
        {{"--version"}, 0, "krs-sim " DBSERVER_VERSION "\n", ""},
        {{"--help"}, 0, "--random-faults", ""},
        {{}, 2, "", "krs-sim: --ids is required\n" + more},
        // The misspelt word, not what is missing.
        {{"--bogus"}, 2, "", "krs-sim: The following argument was not expected: --bogus\n" + more},
        {{"--ids", "abc"}, 2, "", ids + "\"abc\"\n" + more},
        {{"--ids", "32"}, 2, "", ids + "\"32\"\n" + more},
        {{"--ids", "0-300"}, 2, "", ids + "\"0-300\"\n" + more},
        {{"--ids", "1,1"}, 2, "", "krs-sim: --ids: servo ID 1 is given twice\n" + more},
        {{"--ids", "5-3"}, 2, "", "krs-sim: --ids: the ID range 5-3 is empty\n" + more},
        {{"--ids", "1", "--baud", "abc"},
         2,
         "",
         "krs-sim: --baud: a positive number of bits per second, not \"abc\"\n" + more},
        {{"--ids", "1", "--baud", "0"},
         2,
         "",
         "krs-sim: --baud: a positive number of bits per second, not \"0\"\n" + more},
        {{"--ids", "1", "--random-faults", "-1"},
         2,
         "",
         "krs-sim: --random-faults: milliseconds between faults, 0 for none, not \"-1\"\n" + more},
        {{"--ids", "1", "--seed", "x"},
         2,
         "",
         "krs-sim: --seed: a whole number from 0 to 4294967295, not \"x\"\n" + more},
        {{"--ids", "1", "--link", "a/b"},
         2,
         "",
         "krs-sim: --link: a name without \"/\" that does not begin with \".\", not \"a/b\"\n" + more},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        TProcessOptions options;
        options.environment = {{"XDG_RUNTIME_DIR", runtime.Path().string()}};
        options.out = runtime / "out";
        options.err = runtime / "err";
        TProcess program(KRS_SIM_PROGRAM, c.args, options);
        EXPECT_EQ(program.ExitCode(), c.exitCode);
        EXPECT_NE(program.Out().find(c.out), std::string::npos) << program.Out();
        EXPECT_EQ(program.Err(), c.err);
    }
    EXPECT_FALSE(fs::exists(runtime / "dbserver-ports" / "krs-sim"));
}

}  // namespace
