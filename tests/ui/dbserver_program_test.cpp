// The program dbserver as a process: one copy per program file. Each copy
// runs from a folder of its own with its settings there, a private block
// name and a private runtime folder for its lock.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

#include "../core/block_names.h"
#include "temp_dir.h"
#include "virtual_ports.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

class TProcess {
public:
    TProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~TProcess() {
        if (Running()) {
            kill(pid_, SIGKILL);
            Wait(10s);
        }
    }
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() {
        if (pid_ <= 0 || ended_) return false;
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            status_ = status;
        }
        return !ended_;
    }
    // The wait status once it has ended; nullopt when it did not in time.
    std::optional<int> Wait(std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (Running()) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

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

TEST(DbserverProgram, SecondCopyOfTheSameFileEndsACopyUnderAnotherNameRuns) {
    TPrivateRuntimeDir runtime;
    TBlockNameGuard block;
    TTempDir folder;
    const auto program = folder / "dbserver";
    const auto renamed = folder / "dbserver-other";
    std::filesystem::copy_file(DBSERVER_PROGRAM, program);
    std::filesystem::copy_file(DBSERVER_PROGRAM, renamed);
    // No target: nothing to load, so no box waits for a user.
    WriteFile(folder / "Dbserver.ini", "[TARGET]\nINDEX=-1\n");
    WriteFile(folder / "Dbserver-other.ini", "[TARGET]\nINDEX=-1\n");
    const std::vector<std::string> args{"--block-name", block.name};

    TProcess first(program, args);
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return HoldsFileLock(first.Pid()) || !first.Running(); }));
    ASSERT_TRUE(first.Running());

    TProcess second(program, args);
    const auto ended = second.Wait(30s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(WIFEXITED(*ended));
    EXPECT_EQ(WEXITSTATUS(*ended), 0);
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(HoldsFileLock(first.Pid()));

    TProcess other(renamed, args);
    EXPECT_TRUE(WaitFor([&] { return HoldsFileLock(other.Pid()) || !other.Running(); }));
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(first.Running());

    kill(other.Pid(), SIGTERM);
    kill(first.Pid(), SIGTERM);
    EXPECT_TRUE(other.Wait(30s).has_value());
    EXPECT_TRUE(first.Wait(30s).has_value());
}

}  // namespace
