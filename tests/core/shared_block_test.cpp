#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/program_command.h"
#include "common/memory_log_box.h"
#include "block_client.h"
#include "block_fields.h"
#include "common/block_names.h"
#include "shared_block.h"
#include "shared_memory.h"

extern char** environ;

namespace {

using block::TDoubleArea;

class SharedBlock : public testing::Test {
protected:
    TMemoryLogBox box;
    TSysLogCore log{{"sharemem.ini", "LOG", 1000, false}, &box, nullptr, "."};
    TBlockNameGuard guard;
    TSharedBlock shared{log, guard.name};
};

void FillEveryByte(PMemMap map, unsigned char value) { std::memset(map, value, sizeof(TMemMap)); }

TEST_F(SharedBlock, CreatesAZeroBlockEveryUserMayMap) {
    shared.CreateAndMap();
    ASSERT_TRUE(shared.IsAvailable());
    EXPECT_EQ(box.lines, std::vector<std::string>({"FormCreate> Create FileMapping......success\r",
                                                   "FormCreate>  sizeof(PMemMap)=524288\r"}));
    EXPECT_EQ(shared.MapPointer, static_cast<void*>(shared.MyPMemMap));

    const auto* bytes = reinterpret_cast<const unsigned char*>(shared.MyPMemMap);
    EXPECT_EQ(std::count(bytes, bytes + DBS_MEMMAP_SIZE, 0), DBS_MEMMAP_SIZE);

    struct stat st {};
    ASSERT_EQ(fstat(shared.hMapFile, &st), 0);
    EXPECT_EQ(st.st_size, DBS_MEMMAP_SIZE);
    EXPECT_EQ(st.st_mode & 0777, 0666u);  // whatever the umask
}

TEST_F(SharedBlock, OpensAnExistingBlockAndKeepsItsContents) {
    TSharedBlock first(log, guard.name);
    first.CreateAndMap();
    ASSERT_TRUE(first.IsAvailable());
    FillEveryByte(first.MyPMemMap, 0x5A);
    box.lines.clear();

    shared.CreateAndMap();
    ASSERT_TRUE(shared.IsAvailable());
    ASSERT_EQ(box.lines.size(), 2u);
    EXPECT_EQ(box.lines[0], "FormCreate> Create FileMapping......already exists [" + std::to_string(shared.hMapFile) +
                                "]......success\r");
    const auto* bytes = reinterpret_cast<const unsigned char*>(shared.MyPMemMap);
    EXPECT_EQ(std::count(bytes, bytes + DBS_MEMMAP_SIZE, 0x5A), DBS_MEMMAP_SIZE);
}

TEST_F(SharedBlock, GrowsASmallerExistingObject) {
    const int fd = shm_open(guard.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    close(fd);

    shared.CreateAndMap();
    ASSERT_TRUE(shared.IsAvailable());
    struct stat st {};
    ASSERT_EQ(fstat(shared.hMapFile, &st), 0);
    EXPECT_EQ(st.st_size, DBS_MEMMAP_SIZE);
    block::Store(shared.MyPMemMap, TDoubleArea::rtorque, 255, 1.0);  // the last page is there
}

// The offsets are the record's layout, so they are logged with or without
// a block (a name with a second slash is no valid shared memory name).
TEST_F(SharedBlock, LogsTheNineOffsetsInOrderWithOrWithoutABlock) {
    TSharedBlock missing{log, guard.name + "/missing"};
    for (TSharedBlock* block : {&shared, &missing}) {
        block->CreateAndMap();
        ASSERT_EQ(block->IsAvailable(), block == &shared);
        box.lines.clear();
        block->LogOffsets();
        EXPECT_EQ(box.lines, std::vector<std::string>({
                                 " alarm offset addr=00000000\r",
                                 " wangle offset addr=00000200\r",
                                 " angaccel offset addr=00000A00\r",
                                 " rangle offset addr=00001200\r",
                                 " rtorque offset addr=00001A00\r",
                                 " elapsedtime offset addr=00002208\r",
                                 " interlock offset addr=00002210\r",
                                 " cal offset addr=00002310\r",
                                 " gain offset addr=00002470\r",
                             }));
    }
}

TEST_F(SharedBlock, PortResetsClearServoAreasAndKeepTheRest) {
    shared.CreateAndMap();
    PMemMap map = shared.MyPMemMap;
    for (const bool opening : {true, false}) {
        SCOPED_TRACE(opening ? "port open" : "port close");
        FillEveryByte(map, 0x11);
        ASSERT_TRUE(opening ? shared.ResetOnPortOpen() : shared.ResetOnPortClose());

        for (int i = 0; i < block::kServos; ++i) {
            ASSERT_EQ(block::LoadAlarm(map, i), 0);
            ASSERT_EQ(block::Load(map, TDoubleArea::wangle, i), 0.0);
            ASSERT_EQ(block::Load(map, TDoubleArea::rangle, i), 0.0);
            ASSERT_EQ(block::Load(map, TDoubleArea::rtorque, i), 0.0);
            ASSERT_EQ(block::LoadTorqueOn(map, i), 0);
        }
        // Everything else is as the client left it.
        std::vector<unsigned char> untouched;
        const auto* bytes = reinterpret_cast<const unsigned char*>(map);
        untouched.insert(untouched.end(), bytes + DBS_OFFSET_ANGACCEL, bytes + DBS_OFFSET_RANGLE);
        untouched.insert(untouched.end(), bytes + DBS_OFFSET_RESERVED0, bytes + DBS_OFFSET_TORQUEON);
        untouched.insert(untouched.end(), bytes + DBS_OFFSET_RESERVED1, bytes + DBS_MEMMAP_SIZE);
        EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0x11), static_cast<long>(untouched.size()));

        double gainAfter = 0;
        std::memcpy(&gainAfter, bytes + DBS_OFFSET_GAIN, sizeof gainAfter);
        double gainBefore = 0;
        std::memset(&gainBefore, 0x11, sizeof gainBefore);
        EXPECT_EQ(gainAfter, opening ? 0.01 : gainBefore);
    }
}

TEST_F(SharedBlock, ReleaseUnmapsButLeavesTheBlockToItsClients) {
    shared.CreateAndMap();
    block::StoreGain(shared.MyPMemMap, 0.5);
    shared.Release();
    EXPECT_EQ(shared.MapPointer, nullptr);
    EXPECT_EQ(shared.MyPMemMap, nullptr);
    EXPECT_EQ(shared.hMapFile, -1);
    EXPECT_FALSE(shared.IsAvailable());
    shared.Release();  // twice is harmless

    // A client holding the block, or a restarted server, finds it unchanged.
    TBlockClient client = TBlockClient::Open(guard.name);
    ASSERT_TRUE(client.IsOpen()) << client.Error();
    EXPECT_EQ(block::LoadGain(client.Map()), 0.5);
}

TEST_F(SharedBlock, MissingBlockIsToldAndLeftAlone) {
    TSharedBlock broken(log, "/not/a/valid/name");
    broken.CreateAndMap();
    EXPECT_FALSE(broken.IsAvailable());
    ASSERT_GE(box.lines.size(), 1u);
    EXPECT_EQ(box.lines[0], "FormCreate> Create FileMapping......failure\r");
    EXPECT_FALSE(broken.ResetOnPortOpen());
    EXPECT_FALSE(broken.ResetOnPortClose());
    broken.Release();
}

TEST_F(SharedBlock, SecondProcessSharesTheBlockByName) {
    shared.CreateAndMap();
    ASSERT_TRUE(shared.IsAvailable());
    block::Store(shared.MyPMemMap, TDoubleArea::wangle, 0, 12.5);

    std::vector<std::string> args = ProgramCommand(BLOCK_PEER_PATH, {guard.name, "12.5", "-33.25"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(block::Load(shared.MyPMemMap, TDoubleArea::rangle, 0), -33.25);
    EXPECT_EQ(block::LoadTorqueOn(shared.MyPMemMap, 5), 1);
}

TEST(BlockClient, TellsWhyItCannotOpen) {
    TBlockNameGuard guard;
    TBlockClient missing = TBlockClient::Open(guard.name);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_NE(missing.Error().find("does not exist"), std::string::npos);

    const int fd = shm_open(guard.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 100), 0);
    close(fd);
    TBlockClient small = TBlockClient::Open(guard.name);
    EXPECT_FALSE(small.IsOpen());
    EXPECT_NE(small.Error().find("smaller"), std::string::npos);
}

TEST(BlockFields, ConcurrentDoublesAreNeverTorn) {
    TBlockNameGuard guard;
    TMemoryLogBox box;
    TSysLogCore log({"", "LOG", 1000, false}, &box, nullptr, ".");
    TSharedBlock shared(log, guard.name);
    shared.CreateAndMap();
    ASSERT_TRUE(shared.IsAvailable());
    PMemMap map = shared.MyPMemMap;
    // Two values that differ in every byte, so a torn read shows.
    const double a = 1.0 / 3.0;
    const double b = -7.5e300;
    block::Store(map, TDoubleArea::rangle, 7, a);

    std::thread writer([map, a, b] {
        for (int n = 0; n < 200000; ++n) block::Store(map, TDoubleArea::rangle, 7, (n & 1) ? a : b);
    });
    int torn = 0;
    for (int n = 0; n < 200000; ++n) {
        const double seen = block::Load(map, TDoubleArea::rangle, 7);
        torn += (seen != a && seen != b);
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
