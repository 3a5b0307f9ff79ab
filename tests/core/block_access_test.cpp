// Another local user maps the block for reading and writing, and cannot
// remove it. Needs root, to be that other user for the client side.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <iostream>

#include "common/memory_log_box.h"
#include "block_client.h"
#include "block_fields.h"
#include "common/block_names.h"
#include "common/other_user.h"
#include "shared_block.h"

namespace {

using block::TDoubleArea;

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

// A user with no name on this machine.
constexpr uid_t kNameless = 65533;

// Makes the block `name` as `uid` with `mode` and `size`, as a user who got
// there first (or the boot's reservation for the service's user).
void MakeAs(uid_t uid, const std::string& name, mode_t mode, off_t size = DBS_MEMMAP_SIZE) {
    ASSERT_EQ(AsOtherUser(
                  [&] {
                      const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
                      return fd >= 0 && fchmod(fd, mode) == 0 && ftruncate(fd, size) == 0 ? 0 : 1;
                  },
                  uid),
              0);
}

// The start-up lines of the block for `name`, with `uid` as the server's user.
std::vector<std::string> StartLines(const std::string& name, uid_t uid) {
    const auto lines = [&] {
        TMemoryLogBox box;
        TSysLogCore log{{"", "LOG", 1000, false}, &box, nullptr, "."};
        TSharedBlock shared{log, name};
        shared.CreateAndMap();
        // The descriptor's number is no concern here.
        if (shared.hMapFile >= 0) {
            const std::string told = "[" + std::to_string(shared.hMapFile) + "]";
            for (auto& line : box.lines)
                if (const auto at = line.find(told); at != std::string::npos) line.replace(at, told.size(), "[N]");
        }
        return box.lines;
    };
    if (uid == 0) return lines();
    // The lines come back through a pipe, one a line.
    int ends[2];
    if (pipe(ends) != 0) return {"no pipe"};
    const int result = AsOtherUser(
        [&] {
            close(ends[0]);
            std::string all;
            for (const auto& line : lines()) all += line + "\n";
            return write(ends[1], all.data(), all.size()) == static_cast<ssize_t>(all.size()) ? 0 : 1;
        },
        uid);
    close(ends[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    std::vector<std::string> found;
    for (std::size_t at = 0, end = 0; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
        found.push_back(all.substr(at, end - at));
    if (result != 0) found.push_back("server side ended with " + std::to_string(result));
    return found;
}

struct TMadeBeforeCase {
    const char* what;
    uid_t maker;
    mode_t mode;
    uid_t server;
    std::vector<std::string> lines;  // NAME: the block's name
};

TEST(BlockAccess, ABlockMadeBeforeByAnotherUserOrWithAnotherModeIsToldAndRootLeavesAnotherUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be the other users";
    const std::string exists = "FormCreate> Create FileMapping......already exists [N]......success\r";
    const std::string failed = "FormCreate> Create FileMapping......failure\r";
    const std::string size = "FormCreate>  sizeof(PMemMap)=524288\r";
    const std::string notPermitted = "FormCreate> shared memory NAME: Operation not permitted\r";
    const std::string refused = ": the server does not use a block that another user made\r";
    // Another user who made the block first could remove it and make a new
    // one while the server runs: every server refuses it.
    const TMadeBeforeCase cases[] = {
        {"root, another user's block",
         kNobody,
         0666,
         0,
         {failed, notPermitted, "FormCreate> shared memory NAME belongs to nobody (uid 65534), mode 0666" + refused}},
        {"root, another user's private block",
         kNameless,
         0600,
         0,
         {failed, notPermitted, "FormCreate> shared memory NAME belongs to uid 65533, mode 0600" + refused}},
        {"root, its own block of another mode",
         0,
         0644,
         0,
         {exists, size, "FormCreate> shared memory NAME belongs to root (uid 0), mode 0644\r"}},
        {"a user, another user's block",
         kNobody,
         0666,
         kNameless,
         {failed, notPermitted, "FormCreate> shared memory NAME belongs to nobody (uid 65534), mode 0666" + refused}},
        {"a user, another user's private block",
         kNobody,
         0600,
         kNameless,
         {failed, "FormCreate> shared memory NAME: Permission denied\r",
          "FormCreate> shared memory NAME belongs to nobody (uid 65534), mode 0600\r"}},
        {"a user, root's block",
         0,
         0666,
         kNameless,
         {failed, notPermitted, "FormCreate> shared memory NAME belongs to root (uid 0), mode 0666" + refused}},
        {"a user, its own block", kNameless, 0666, kNameless, {exists, size}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBlockNameGuard guard;
        if (c.maker == 0) {
            const int fd = shm_open(guard.name.c_str(), O_RDWR | O_CREAT | O_EXCL, c.mode);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(fchmod(fd, c.mode), 0);
            ASSERT_EQ(ftruncate(fd, DBS_MEMMAP_SIZE), 0);
            close(fd);
        } else {
            MakeAs(c.maker, guard.name, c.mode);
        }
        std::vector<std::string> expected = c.lines;
        for (auto& line : expected)
            if (const auto at = line.find("NAME"); at != std::string::npos) line.replace(at, 4, guard.name);
        EXPECT_EQ(StartLines(guard.name, c.server), expected);
    }
}

// The package reserves the block's name at boot for the service's user: an
// empty regular file of its own, which its server takes, grows and
// allocates.
TEST(BlockAccess, AServerTakesTheEmptyBlockReservedForItsUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be the service's user";
    TBlockNameGuard guard;
    MakeAs(kNameless, guard.name, 0666, 0);
    const std::vector<std::string> expected = {"FormCreate> Create FileMapping......already exists [N]......success\r",
                                               "FormCreate>  sizeof(PMemMap)=524288\r"};
    EXPECT_EQ(StartLines(guard.name, kNameless), expected);
    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm" + guard.name).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, DBS_MEMMAP_SIZE);
    EXPECT_GE(info.st_blocks * 512, DBS_MEMMAP_SIZE) << "its memory is allocated";
}

struct TLinkedCase {
    const char* what;
    uid_t server;  // the server's user, who made the first block
    uid_t linker;  // who put the second name on it
};

// The block is 0666, so the kernel's hard link protection lets every user
// give it a second name (and any 0666 file of another user). A server
// started on that name would zero the first robot's block at its port open
// and let its clients drive that robot's servos.
TEST(BlockAccess, ABlockWithASecondNameIsRefusedByServersAndClients) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be the other users";
    const std::string failed = "FormCreate> Create FileMapping......failure\r";
    const TLinkedCase cases[] = {
        {"root's block, linked by another user", 0, kNobody},
        {"a user's block, linked by another user", kNameless, kNobody},
        {"a user's block, linked by that user", kNameless, kNameless},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBlockNameGuard first;
        TBlockNameGuard second;
        if (c.server == 0) {
            const int fd = shm_open(first.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(fchmod(fd, 0666), 0);
            ASSERT_EQ(ftruncate(fd, DBS_MEMMAP_SIZE), 0);
            close(fd);
        } else {
            MakeAs(c.server, first.name, 0666);
        }
        ASSERT_EQ(
            AsOtherUser([&] { return link(("/dev/shm" + first.name).c_str(), ("/dev/shm" + second.name).c_str()); },
                        c.linker),
            0);
        const std::string refused = "FormCreate> shared memory " + second.name +
                                    " is not used: 2 names lead to it, so it may be another block or file "
                                    "(find /dev/shm -samefile shows them)\r";
        const auto lines = StartLines(second.name, c.server);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), failed);
        EXPECT_EQ(lines.back(), refused);

        TBlockClient client = TBlockClient::Open(second.name);
        EXPECT_FALSE(client.IsOpen());
        EXPECT_EQ(client.Error(), "shared memory block " + second.name +
                                      " is not used: 2 names lead to it, so it may be another block or file");
    }
}

// Another user links a file of root's that all may write; root's server
// started on that name must neither grow nor zero it.
TEST(BlockAccess, AnotherUsersLinkToAFileOfRootsLeavesTheFileAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be the other user";
    TBlockNameGuard file;
    TBlockNameGuard linked;
    const std::string path = "/dev/shm" + file.name;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    ASSERT_EQ(write(fd, "forty-five bytes of a file that is not a block", 45), 45);
    close(fd);
    ASSERT_EQ(AsOtherUser([&] { return link(path.c_str(), ("/dev/shm" + linked.name).c_str()); }), 0);

    const auto lines = StartLines(linked.name, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "FormCreate> Create FileMapping......failure\r");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 45);
}

// A FIFO under the block's name is no block, for the server or a client.
TEST(BlockAccess, SomethingElseThanAFileUnderTheNameIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be the other user";
    TBlockNameGuard guard;
    ASSERT_EQ(AsOtherUser([&] { return mkfifo(("/dev/shm" + guard.name).c_str(), 0666); }), 0);
    const auto lines = StartLines(guard.name, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "FormCreate> shared memory " + guard.name + " is not used: it is no regular file\r");
    TBlockClient client = TBlockClient::Open(guard.name);
    EXPECT_EQ(client.Error(), "shared memory block " + guard.name + " is not used: it is no regular file");
}

}  // namespace
