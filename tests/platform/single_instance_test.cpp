#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/virtual_ports.h"
#include "single_instance.h"

namespace {

using platform::TSingleInstance;
using TState = TSingleInstance::TState;

TEST(TSingleInstance, OneCopyPerProgramFileName) {
    TPrivateRuntimeDir runtime;
    auto first = std::make_unique<TSingleInstance>("dbserver");
    ASSERT_EQ(first->State(), TState::Owned);
    EXPECT_EQ(first->LockPath(), std::filesystem::path(getenv("XDG_RUNTIME_DIR")) / "dbserver.lock");

    // A lock taken through another open of the file conflicts even within
    // one process, just as it does between two.
    EXPECT_EQ(TSingleInstance("dbserver").State(), TState::AlreadyRunning);
    const TSingleInstance renamed("dbserver-x32");
    EXPECT_EQ(renamed.State(), TState::Owned);

    first.reset();
    EXPECT_EQ(TSingleInstance("dbserver").State(), TState::Owned);
}

TEST(TSingleInstance, CopyKilledWhileHoldingLeavesNoLock) {
    TPrivateRuntimeDir runtime;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSingleInstance held("dbserver");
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
    EXPECT_EQ(TSingleInstance("dbserver").State(), TState::AlreadyRunning);

    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(TSingleInstance("dbserver").State(), TState::Owned);
}

TEST(TSingleInstance, WithoutRuntimeFolderAPrivateFolderOfTheUserInTmp) {
    TPrivateRuntimeDir runtime;
    const std::string expected = "/tmp/dbserver-" + std::to_string(getuid()) + "/dbserver.lock";
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::SingleInstanceLockPath("dbserver"), expected);
    setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_EQ(platform::SingleInstanceLockPath("dbserver"), expected);
}

// What another user may have put at the fallback folder of a user before
// that user's first start. The test plays both users: root sets the scene,
// a child as the unprivileged user starts.
constexpr uid_t kHostile = 4242;
constexpr uid_t kUser = 4243;

struct TStart {
    char state = '?';  // 'o' owned, 'a' already running, 'f' failed
    std::string problem;
};

TStart StartAsUser() {
    int result[2];
    if (pipe(result) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) _exit(1);
        unsetenv("XDG_RUNTIME_DIR");
        const TSingleInstance instance("dbserver");
        const char state = instance.Owned() ? 'o' : instance.State() == TState::AlreadyRunning ? 'a' : 'f';
        const std::string text = state + instance.Problem();
        (void)!write(result[1], text.data(), text.size());
        _exit(0);
    }
    close(result[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(result[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (text.empty()) return {};
    return {text[0], text.substr(1)};
}

TEST(TSingleInstance, AFallbackFolderThatOthersMadeOrMayWriteIsRefusedWithTheReason) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
    const std::filesystem::path folder = "/tmp/dbserver-" + std::to_string(kUser);
    const std::string lock = (folder / "dbserver.lock").string();
    TTempDir elsewhere;
    ASSERT_EQ(chown(elsewhere.Path().c_str(), kHostile, kHostile), 0);
    ASSERT_EQ(chmod(elsewhere.Path().c_str(), 0777), 0);

    struct TCase {
        const char* scene;
        std::function<void()> set;
        std::string problem;
    };
    int held = -1;  // the hostile's lock on a file anybody may open
    const TCase cases[] = {
        {"made by another user, who holds a lock in it",
         [&] {
             std::filesystem::create_directory(folder);
             EXPECT_EQ(chmod(folder.c_str(), 0777), 0);
             held = open(lock.c_str(), O_RDWR | O_CREAT, 0666);
             EXPECT_EQ(fchmod(held, 0666), 0);
             EXPECT_EQ(fchown(held, kHostile, kHostile), 0);
             EXPECT_EQ(flock(held, LOCK_EX), 0);
             EXPECT_EQ(chown(folder.c_str(), kHostile, kHostile), 0);
         },
         folder.string() + " is owned by user 4242"},
        {"the user's own, open to all",
         [&] {
             std::filesystem::create_directory(folder);
             EXPECT_EQ(chmod(folder.c_str(), 0777), 0);
             EXPECT_EQ(chown(folder.c_str(), kUser, kUser), 0);
         },
         folder.string() + " can be written by other users (mode 0777)"},
        {"a link to another user's folder",
         [&] { std::filesystem::create_directory_symlink(elsewhere.Path(), folder); },
         folder.string() + " is not a folder"},
        {"a file", [&] { WriteFile(folder, ""); }, folder.string() + " is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        std::filesystem::remove_all(folder);
        c.set();
        const TStart start = StartAsUser();
        EXPECT_EQ(start.state, 'f');
        EXPECT_EQ(start.problem, "cannot take the lock " + lock + ": " + c.problem);
        if (held >= 0) close(held);
        held = -1;
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "dbserver.lock"));
    }

    // Without a scene the user's first start makes the folder for the user alone.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(StartAsUser().state, 'o');
    struct stat made {};
    ASSERT_EQ(lstat(folder.c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(made.st_uid, kUser);
    EXPECT_EQ(made.st_mode & 07777, 0700u);
    std::filesystem::remove_all(folder);
}

TEST(TSingleInstance, LinkInPlaceOfTheLockFileIsNotFollowed) {
    TPrivateRuntimeDir runtime;
    const auto folder = std::filesystem::path(getenv("XDG_RUNTIME_DIR"));
    std::filesystem::create_symlink(folder / "elsewhere", folder / "dbserver.lock");
    const TSingleInstance instance("dbserver");
    EXPECT_EQ(instance.State(), TState::Failed);
    EXPECT_EQ(instance.Problem(),
              "cannot take the lock " + (folder / "dbserver.lock").string() + ": " + std::strerror(ELOOP));
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

}  // namespace
