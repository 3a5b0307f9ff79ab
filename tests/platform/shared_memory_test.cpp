// A mapping of a shared memory object whose size another process changed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <string>

#include "common/bus_error_probe.h"
#include "shared_memory.h"

namespace {

constexpr std::size_t kSize = 0x10000;

// The sanitizers report a bus error and end the process their own way.
bool EndedByABusError(int status) {
    if (DBSERVER_SANITIZED) return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
}

class SharedMemoryMapping : public testing::Test {
protected:
    void SetUp() override {
        const auto made = platform::CreateOrOpenSharedMemory(name, kSize);
        ASSERT_GE(made.handle, 0) << std::strerror(made.error);
        handle = made.handle;
        view = static_cast<volatile unsigned char*>(platform::MapSharedMemory(handle, kSize));
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        platform::UnmapSharedMemory(const_cast<unsigned char*>(view), kSize);
        platform::CloseSharedMemory(handle);
        platform::RemoveSharedMemory(name);
    }

public:
    // What another process does: shrink the object through a handle of its own.
    void ShrinkElsewhere(off_t size) const {
        const int other = shm_open(name.c_str(), O_RDWR, 0);
        ASSERT_GE(other, 0);
        ASSERT_EQ(ftruncate(other, size), 0);
        close(other);
    }

protected:
    std::string name = "/dbserver-test-mapping-" + std::to_string(getpid());
    int handle = -1;
    volatile unsigned char* view = nullptr;
};

TEST_F(SharedMemoryMapping, AnAccessPastAShrunkObjectRestoresItsSizeAndCompletes) {
    if (const std::string why = WhyBusErrorsMissTheirAddress(); !why.empty()) GTEST_SKIP() << why;
    view[kSize - 1] = 7;
    ShrinkElsewhere(0);
    EXPECT_EQ(view[kSize - 1], 0) << "what was cut off is gone";
    view[kSize - 1] = 9;
    EXPECT_EQ(view[kSize - 1], 9);
    const auto repairs = platform::KeepSharedMemoryWhole(const_cast<unsigned char*>(view));
    EXPECT_GE(repairs.resized, 1);
    EXPECT_EQ(repairs.privatePages, 0);
    EXPECT_FALSE(repairs.failed);
    EXPECT_EQ(platform::KeepSharedMemoryWhole(const_cast<unsigned char*>(view)).resized, 0) << "told once";
}

// A process that may not grow files (a file size limit) cannot restore the
// size; the access completes on a private page all the same. Ends the
// child: 0 when all went so.
[[noreturn]] void WriteWhereTheSizeCannotBeRestored(volatile unsigned char* view, const SharedMemoryMapping& test) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(10);
    view[0] = 5;
    test.ShrinkElsewhere(0);
    view[kSize - 1] = 9;
    if (view[kSize - 1] != 9 || view[0] != 0) _exit(11);
    const auto repairs = platform::KeepSharedMemoryWhole(const_cast<unsigned char*>(view));
    _exit(repairs.privatePages >= 1 && repairs.failed ? 0 : 12);
}

TEST_F(SharedMemoryMapping, WhenTheSizeCannotBeRestoredTheAccessCompletesOnAPrivatePage) {
    if (const std::string why = WhyBusErrorsMissTheirAddress(); !why.empty()) GTEST_SKIP() << why;
    EXPECT_EXIT(WriteWhereTheSizeCannotBeRestored(view, *this), testing::ExitedWithCode(0), "");
}

// Touches a shrunk mapping that is not one of ours; returns only if that
// did not end the process.
void TouchAShrunkMappingOfAnotherKind(const std::string& name) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    shm_unlink(name.c_str());
    if (fd < 0 || ftruncate(fd, kSize) != 0) return;
    void* other = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (other == MAP_FAILED || ftruncate(fd, 0) != 0) return;
    static_cast<volatile unsigned char*>(other)[0] = 1;
}

// The guard answers for its own mappings only: a bus error anywhere else,
// or one sent, still ends the process.
TEST_F(SharedMemoryMapping, ABusErrorElsewhereStillEndsTheProcess) {
    EXPECT_EXIT(
        {
            TouchAShrunkMappingOfAnotherKind(name + "-other");
            _exit(0);
        },
        EndedByABusError, "");
    EXPECT_EXIT(
        {
            raise(SIGBUS);
            _exit(0);
        },
        EndedByABusError, "");
}

}  // namespace
