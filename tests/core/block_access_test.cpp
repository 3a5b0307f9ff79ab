// Another local user maps the block for reading and writing, and cannot
// remove it. Needs root, to be that other user for the client side.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "../support/memory_log_box.h"
#include "block_client.h"
#include "block_fields.h"
#include "block_names.h"
#include "shared_block.h"

namespace {

using block::TDoubleArea;

constexpr uid_t kNobody = 65534;

// How the client side ended, as its exit code.
enum : int { kClientOk = 0, kCannotSwitch = 10, kCannotOpen, kCannotRead, kRemoved, kWrongError };

// Runs in the child only: becomes `nobody`, reads what the server put in
// the block, writes a goal and tries to remove the block.
[[noreturn]] void BeOtherUser(const std::string& name) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 || geteuid() != kNobody)
        _exit(kCannotSwitch);
    TBlockClient client = TBlockClient::Open(name);
    if (!client.IsOpen()) _exit(kCannotOpen);
    if (block::Load(client.Map(), TDoubleArea::rangle, 5) != 7.25) _exit(kCannotRead);
    block::Store(client.Map(), TDoubleArea::wangle, 3, 42.5);
    if (shm_unlink(name.c_str()) == 0) _exit(kRemoved);
    _exit(errno == EACCES || errno == EPERM ? kClientOk : kWrongError);
}

TEST(BlockAccess, AnotherUserMapsItReadWriteAndCannotRemoveIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the client side as another user";
    TMemoryLogBox box;
    TSysLogCore log{{"sharemem.ini", "LOG", 1000, false}, &box, nullptr, "."};
    TBlockNameGuard guard;
    TSharedBlock shared{log, guard.name};
    shared.CreateAndMap();
    ASSERT_TRUE(shared.IsAvailable());
    block::Store(shared.MyPMemMap, TDoubleArea::rangle, 5, 7.25);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) BeOtherUser(guard.name);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kClientOk)
        << "10: could not switch user, 11: could not open, 12: read another value, 13: removed it, "
           "14: refused with an unexpected error";

    EXPECT_EQ(block::Load(shared.MyPMemMap, TDoubleArea::wangle, 3), 42.5) << "the other user's write is not seen";
    struct stat info {};
    EXPECT_EQ(stat(("/dev/shm" + guard.name).c_str(), &info), 0) << "the block is gone";
}

}  // namespace
