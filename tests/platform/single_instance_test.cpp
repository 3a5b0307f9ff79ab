#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/virtual_ports.h"
#include "single_instance.h"

namespace {

using platform::SingleInstance;
using TState = SingleInstance::TState;

TEST(SingleInstance, OneCopyPerProgramFileName) {
    TPrivateRuntimeDir runtime;
    auto first = std::make_unique<SingleInstance>("dbserver");
    ASSERT_EQ(first->State(), TState::Owned);
    EXPECT_EQ(first->LockPath(), std::filesystem::path(getenv("XDG_RUNTIME_DIR")) / "dbserver.lock");

    // A lock taken through another open of the file conflicts even within
    // one process, just as it does between two.
    EXPECT_EQ(SingleInstance("dbserver").State(), TState::AlreadyRunning);
    const SingleInstance renamed("dbserver-x32");
    EXPECT_EQ(renamed.State(), TState::Owned);

    first.reset();
    EXPECT_EQ(SingleInstance("dbserver").State(), TState::Owned);
}

TEST(SingleInstance, CopyKilledWhileHoldingLeavesNoLock) {
    TPrivateRuntimeDir runtime;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance held("dbserver");
        const char state = held.Owned() ? 'o' : 'x';
        (void)!write(ready[1], &state, 1);
        pause();  // until killed; no destructor runs
        _exit(0);
    }
    close(ready[1]);
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    EXPECT_EQ(state, 'o');
    EXPECT_EQ(SingleInstance("dbserver").State(), TState::AlreadyRunning);

    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(SingleInstance("dbserver").State(), TState::Owned);
}

TEST(SingleInstance, WithoutRuntimeFolderTheUsersOwnFileInTmp) {
    TPrivateRuntimeDir runtime;
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::SingleInstanceLockPath("dbserver"),
              "/tmp/dbserver-" + std::to_string(getuid()) + ".lock");
    setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_EQ(platform::SingleInstanceLockPath("dbserver"),
              "/tmp/dbserver-" + std::to_string(getuid()) + ".lock");
}

TEST(SingleInstance, LinkInPlaceOfTheLockFileIsNotFollowed) {
    TPrivateRuntimeDir runtime;
    const auto folder = std::filesystem::path(getenv("XDG_RUNTIME_DIR"));
    std::filesystem::create_symlink(folder / "elsewhere", folder / "dbserver.lock");
    EXPECT_EQ(SingleInstance("dbserver").State(), TState::Failed);
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

}  // namespace
