// A status record that another user made: the server does not write into
// it, and a client does not believe it. Needs root, to be another user.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/block_names.h"
#include "common/memory_log_box.h"
#include "common/other_user.h"
#include "dbserver/status.h"
#include "shared_block.h"
#include "status_reader.h"
#include "status_record.h"
#include "sys_log_core.h"

namespace {

// Another user puts a record of their own under the name: 0 when done.
int MakeRecordAsOtherUser(const std::string& name, const TStatusRecord& record) {
    return AsOtherUser([&] {
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return 1;
        const bool written = write(fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record);
        close(fd);
        return written ? 0 : 1;
    });
}

class StatusRecordOfAnotherUser : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
        // A record that looks alive: this process's, beating now.
        forged.magic = DBS_STATUS_MAGIC;
        forged.version = DBS_STATUS_VERSION;
        forged.size = DBS_STATUS_SIZE;
        forged.pid = getpid();
        forged.heartbeat = MonotonicMicroseconds();
        ASSERT_EQ(MakeRecordAsOtherUser(StatusRecordName(guard.name), forged), 0);
    }

    TMemoryLogBox box;
    TSysLogCore log{{"", "LOG", 1000, false}, &box, nullptr, "."};
    TBlockNameGuard guard;
    TStatusRecord forged{};
};

TEST_F(StatusRecordOfAnotherUser, TheServerDoesNotUseIt) {
    TServerStatus status(log, guard.name);
    status.CreateAndMap();
    EXPECT_FALSE(status.IsAvailable());
    ASSERT_FALSE(box.lines.empty());
    EXPECT_NE(
        box.lines.back().find("status record " + StatusRecordName(guard.name) + " not made (another user made it)"),
        std::string::npos)
        << box.lines.back();
}

TEST_F(StatusRecordOfAnotherUser, AClientOfTheBlockDoesNotBelieveIt) {
    TSharedBlock block(log, guard.name);
    block.CreateAndMap();
    ASSERT_TRUE(block.IsAvailable());
    const TServerState state = ReadServerState(guard.name);
    EXPECT_FALSE(state.alive);
    EXPECT_EQ(state.problem,
              "its status record " + StatusRecordName(guard.name) + " belongs to another user than the block");
}

}  // namespace
