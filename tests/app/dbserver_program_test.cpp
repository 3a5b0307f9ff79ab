// The program dbserver as a process: one copy per program file, and a
// signal that closes the window as the user does. Each copy runs from a
// folder of its own with its settings there, a private block name and a
// private runtime folder for its lock.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/block_names.h"
#include "ini_file.h"
#include "common/program_folder.h"
#include "common/program_process.h"
#include "common/virtual_ports.h"

namespace {

using namespace std::chrono_literals;

// True while `pid` holds a whole-file lock (read without taking any).
bool HoldsFileLock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, owner;
        fields >> number >> kind >> mode >> access >> owner;
        if (kind == "FLOCK" && owner == std::to_string(pid)) return true;
    }
    return false;
}

// The tests never use the default block, whose lock is the program file's
// (HeadlessOneCopyLock shows which lock a block takes): a server of another
// block takes a lock of the block's own, whatever the program file is called.
TEST(DbserverProgram, ASecondWindowOfTheSameBlockEndsOneOfAnotherBlockRuns) {
    TPrivateRuntimeDir runtime;
    TBlockNameGuard block;
    TBlockNameGuard otherBlock;
    TTempDir folder;
    const auto program = folder / "dbserver";
    const auto renamed = folder / "dbserver-other";
    std::filesystem::copy_file(DBSERVER_PROGRAM, program);
    std::filesystem::copy_file(DBSERVER_PROGRAM, renamed);
    std::filesystem::copy_file(WINDOW_LIBRARY, folder / std::filesystem::path(WINDOW_LIBRARY).filename());
    // No target: nothing to load, so no box waits for a user.
    WriteFile(folder / "Dbserver.ini", "[TARGET]\nINDEX=-1\n");
    WriteFile(folder / "Dbserver-other.ini", "[TARGET]\nINDEX=-1\n");
    const std::vector<std::string> args{"--block-name", block.name};

    TProcess first(program, args);
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return HoldsFileLock(first.Pid()) || !first.Running(); }));
    ASSERT_TRUE(first.Running());

    for (const auto& copy : {program, renamed}) {
        SCOPED_TRACE(copy.filename().string());
        TProcess second(copy, args);
        const auto ended = second.Wait(30s);
        ASSERT_TRUE(ended.has_value());
        EXPECT_TRUE(WIFEXITED(*ended));
        EXPECT_EQ(WEXITSTATUS(*ended), 0);
        EXPECT_TRUE(first.Running());
        EXPECT_TRUE(HoldsFileLock(first.Pid()));
    }

    TProcess other(renamed, {"--block-name", otherBlock.name});
    EXPECT_TRUE(WaitFor([&] { return HoldsFileLock(other.Pid()) || !other.Running(); }));
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(first.Running());

    kill(other.Pid(), SIGTERM);
    kill(first.Pid(), SIGTERM);
    EXPECT_TRUE(other.Wait(30s).has_value());
    EXPECT_TRUE(first.Wait(30s).has_value());
}

TEST(DbserverProgram, ASignalClosesTheWindowAsTheUserDoesAndSavesItsSettings) {
    // Each list is sent in its order; the last signal closes the window,
    // SIGUSR1, SIGUSR2 and SIGALRM are ignored.
    const std::vector<int> cases[] = {{SIGTERM}, {SIGINT}, {SIGHUP}, {SIGUSR1, SIGUSR2, SIGALRM, SIGTERM}};
    for (const auto& signals : cases) {
        SCOPED_TRACE(strsignal(signals.front()));
        const TProgramFolder copy(DBSERVER_PROGRAM);
        const auto& settings = copy.settings;
        WriteFile(settings, "; the user's own\n[TARGET]\nINDEX=-1\n[SYS]\nBAUD=115200\n");

        TProcess window(copy.program, {"--block-name", copy.block.name});
        ASSERT_GT(window.Pid(), 0);
        // The lock is taken after the signals were set aside for the window.
        ASSERT_TRUE(WaitFor([&] { return HoldsFileLock(window.Pid()) || !window.Running(); }));
        for (const int signal : signals) ASSERT_EQ(kill(window.Pid(), signal), 0);
        const auto ended = window.Wait();
        ASSERT_TRUE(ended.has_value());
        ASSERT_TRUE(WIFEXITED(*ended)) << "ended by " << strsignal(WTERMSIG(*ended));
        EXPECT_EQ(WEXITSTATUS(*ended), 0);

        // Closing saved the window's place and the target; the shutdown the
        // port and baud text; the rest of the file is as it was.
        const std::string saved = ReadFile(settings);
        EXPECT_EQ(saved.rfind("; the user's own\n", 0), 0u) << saved;
        const TIniFile ini(settings);
        EXPECT_NE(ini.ReadString("FORM", "POS.X", "<absent>"), "<absent>") << saved;
        EXPECT_EQ(ini.ReadString("TARGET", "INDEX", "<absent>"), "-1");
        EXPECT_EQ(ini.ReadString("SYS", "BAUD", "<absent>"), "115200");
    }
}

// A first start shows two error boxes before the window ("Cannot load
// DLL.", then "Cannot load XML file."), and nobody clicks them here.
TEST(DbserverProgram, ASignalWhileStartUpBoxesAreOpenEndsItInOrder) {
    struct TCase {
        const char* what;
        std::optional<std::string> settings;
    };
    const TCase cases[] = {
        {"a first start without a settings file", std::nullopt},
        // The window was never shown: its place is left as it was.
        {"settings holding a place only", "[FORM]\nPOS.X=300\nPOS.Y=200\n"},
    };
    for (const int signal : {SIGTERM, SIGINT}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", " + c.what);
            const TProgramFolder copy(DBSERVER_PROGRAM);
            const auto& settings = copy.settings;
            if (c.settings) WriteFile(settings, *c.settings);

            TProcess window(copy.program, {"--block-name", copy.block.name});
            ASSERT_GT(window.Pid(), 0);
            // The block is made just before the boxes: a signal sent now
            // comes while the first is open, or waits for it.
            const auto blockFile = std::filesystem::path("/dev/shm") / copy.block.name.substr(1);
            ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(blockFile) || !window.Running(); }));
            ASSERT_EQ(kill(window.Pid(), signal), 0);
            EXPECT_EQ(window.ExitCode(30s), 0);

            const TIniFile ini(settings);
            EXPECT_EQ(ini.ReadString("TARGET", "INDEX", "<absent>"), "0") << ReadFile(settings);
            EXPECT_EQ(ini.ReadString("SYS", "BAUD", "<absent>"), "57143") << ReadFile(settings);
            const std::string x = c.settings ? "300" : "<absent>";
            const std::string y = c.settings ? "200" : "<absent>";
            EXPECT_EQ(ini.ReadString("FORM", "POS.X", "<absent>"), x);
            EXPECT_EQ(ini.ReadString("FORM", "POS.Y", "<absent>"), y);
        }
    }
}

// A lock that cannot be taken ends either kind of run before anything else,
// saying why.
TEST(DbserverProgram, ALockThatCannotBeTakenEndsTheRunWithTheReason) {
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        const TProgramFolder copy(DBSERVER_PROGRAM);
        const auto& folder = copy.folder;
        const auto& program = copy.program;
        const auto lock = std::filesystem::path(getenv("XDG_RUNTIME_DIR")) / "dbserver.lock";
        std::filesystem::create_symlink(folder / "elsewhere", lock);

        TProcessOptions options;
        options.err = folder / "err";
        TProcess run(program, headless ? std::vector<std::string>{"--headless"} : std::vector<std::string>{}, options);
        EXPECT_EQ(run.ExitCode(), 1);
        EXPECT_EQ(run.Err(), "dbserver: cannot take the lock " + lock.string() + ": " + std::strerror(ELOOP) + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
    }
}

}  // namespace
