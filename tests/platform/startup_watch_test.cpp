#include "startup_watch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "common/program_command.h"

namespace {

// Each case in a process of its own: the signals stay blocked there, and
// the watch may end it. That process is the program started afresh, but
// under an emulator, which GoogleTest would not start it through, a fork:
// CTest runs each case in a process of its own, which has no other thread
// to fork.
class StartupWatchDeathTest : public testing::Test {
protected:
    StartupWatchDeathTest() { GTEST_FLAG_SET(death_test_style, kTestEmulator[0] == '\0' ? "threadsafe" : "fast"); }
};

TEST_F(StartupWatchDeathTest, ASignalDuringAStartUpThatDoesNotEndEndsTheProcess) {
    for (const auto& [signal, line] :
         {std::pair{SIGTERM, "^prog: SIGTERM during start-up; ending without shutdown\n$"},
          std::pair{SIGINT, "^prog: SIGINT during start-up; ending without shutdown\n$"}}) {
        EXPECT_EXIT(
            {
                platform::TTerminationSignals termination;
                platform::TStartupWatch watch(termination, "prog", std::chrono::milliseconds(50));
                kill(getpid(), signal);
                // A step that never returns, and that no signal cuts short.
                for (;;) pause();
            },
            testing::ExitedWithCode(1), line);
    }
}

TEST_F(StartupWatchDeathTest, AStartUpThatEndsInTimeLeavesTheSignalToTheMainLoop) {
    EXPECT_EXIT(
        {
            platform::TTerminationSignals termination;
            platform::TStartupWatch watch(termination, "prog");
            kill(getpid(), SIGTERM);
            watch.End();
            const int fd = termination.Descriptor();
            const bool readable = platform::WaitReadable(std::span(&fd, 1), std::nullopt)[0];
            std::exit(readable && termination.Take() == SIGTERM ? 7 : 8);
        },
        testing::ExitedWithCode(7), "^$");
}

// The threads of this process, by their IDs.
std::set<std::string> Threads() {
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(task.path().filename());
    return ids;
}

TEST_F(StartupWatchDeathTest, EndingWithoutASignalLeavesNoThreadBehind) {
    EXPECT_EXIT(
        {
            platform::TTerminationSignals termination;
            // The first thread may start one of a sanitizer's runtime.
            platform::TStartupWatch(termination, "prog").End();
            // Its own thread may still be listed; it may leave.
            const std::set<std::string> before = Threads();
            {
                platform::TStartupWatch watch(termination, "prog");
                watch.End();
                watch.End();
            }
            // Ended by its destructor alone.
            { platform::TStartupWatch watch(termination, "prog"); }
            // A joined thread may linger in the list for a moment.
            const auto added = [&] {
                const std::set<std::string> now = Threads();
                return !std::includes(before.begin(), before.end(), now.begin(), now.end());
            };
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (added() && std::chrono::steady_clock::now() < deadline) usleep(1000);
            std::exit(!added() && termination.Take() == 0 ? 7 : 8);
        },
        testing::ExitedWithCode(7), "^$");
}

}  // namespace
