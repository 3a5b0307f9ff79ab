// The controller when another user fills /dev/shm under a running block:
// motion stops while clients cannot reach the servos, and starts again only
// once the block is shared again. Needs root, for a /dev/shm of its own.

#include <gmock/gmock.h>

#include <algorithm>

#include "common/bus_error_probe.h"
#include "common/small_shm.h"
#include "common/other_user.h"
#include "block_fields.h"
#include "common/server_test_rig.h"

namespace {

using TState = TServerCore::TState;

const std::string kFiller = "filled-by-another-user";

int EmptyAsOtherUser() {
    return AsOtherUser([] { return unlink(("/dev/shm/" + kFiller).c_str()) == 0 ? 0 : 1; });
}

class ServerCoreFullShm : public testing::Test, protected TServerCoreRig {
protected:
    ServerCoreFullShm() { ports.SetNames({"ttyUSB0"}); }

    // In the child: 0 when all went as it should, else the step that did not.
    int LoseAndRegainSharing() {
        TDeviceTableGuard::SetServo(0, 1);
        WriteSettings(settings, "[TARGET]\nINDEX=0\n[SYS]\nCOM=ttyUSB0\nBAUD=115200\n");
        StartCore({});
        if (!core->ActionPortOpen()) return 10;
        core->ActionMotionStart();
        if (core->State() != TState::Running) return 11;
        // The other user shrinks the block and takes the memory it had at
        // once; a thread that touches the block in between gets its page
        // back, so that is tried again.
        bool stopped = false;
        for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
            if (AsOtherUser([&] {
                    const int fd = shm_open(block.name.c_str(), O_RDWR, 0);
                    return fd >= 0 && ftruncate(fd, 0) == 0 ? FillShm(kFiller) : 1;
                }) != 0)
                return 12;
            stopped = WaitUntil(
                [&] {
                    core->StatusTick();
                    return core->State() != TState::Running;
                },
                std::chrono::seconds(1));
            if (!stopped && EmptyAsOtherUser() != 0) return 13;
        }
        if (!stopped) return 14;
        if (core->State() != TState::Open || !record.Has(">TMyThreadPoll ......terminated")) return 15;
        const auto lines = record.Lines();
        const auto lost = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("clients no longer reach the servos: motion is stopped") != std::string::npos;
        });
        if (lost == lines.end()) return 16;

        core->ActionMotionStart();
        if (core->State() != TState::Open ||
            !record.Has(">ActionMotionStart shared memory " + block.name + " is not shared with clients now"))
            return 17;
        if (EmptyAsOtherUser() != 0) return 18;
        // Pages the threads made private before they ended are told at the
        // next look, and sharing comes back at the look after it.
        const std::string sharedAgain = "Timer2> shared memory " + block.name + " is shared again; motion may start";
        if (!WaitUntil(
                [&] {
                    core->StatusTick();
                    return record.Has(sharedAgain);
                },
                std::chrono::seconds(1)))
            return 19;
        core->ActionMotionStart();
        if (core->State() != TState::Running) return 20;
        core->FormClose();
        return 0;
    }
};

TEST_F(ServerCoreFullShm, MotionStopsWhileTheBlockIsNotSharedAndStartsOnceItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a /dev/shm of its own and to be another user";
    if (const std::string why = WhyBusErrorsMissTheirAddress(); !why.empty()) GTEST_SKIP() << why;
    // The guard puts a private page in place (mmap) on one exchange thread
    // while the other reads the same page, which ThreadSanitizer takes for
    // a write racing with that read; the block's own tests cover the guard
    // there.
    if (DBSERVER_THREAD_SANITIZED) GTEST_SKIP() << "ThreadSanitizer counts the guard's page replacement as a race";
    const int code = WithSmallShm(2 * DBS_MEMMAP_SIZE, [&] { return LoseAndRegainSharing(); });
    ASSERT_NE(code, -1) << "no /dev/shm of its own (no mount namespace here)";
    EXPECT_EQ(code, 0);
}

}  // namespace
