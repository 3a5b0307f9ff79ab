// Any local user can fill /dev/shm. A block made then must not end up with
// pages that the system cannot give it, and one that loses them later must
// say why, keep motion from running on goals no client can set, and be
// shared again once there is room. Needs root, for a /dev/shm of its own and
// to be the user who fills it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/bus_error_probe.h"
#include "common/small_shm.h"
#include "common/memory_log_box.h"
#include "block_client.h"
#include "block_fields.h"
#include "common/block_names.h"
#include "common/other_user.h"
#include "shared_block.h"

namespace {

using block::TDoubleArea;

const std::string kFiller = "filled-by-another-user";

int FillAsOtherUser() {
    return AsOtherUser([] { return FillShm(kFiller); });
}
int EmptyAsOtherUser() {
    return AsOtherUser([] { return unlink(("/dev/shm/" + kFiller).c_str()) == 0 ? 0 : 1; });
}

// Runs `check` in a child with a /dev/shm of 1 MiB: twice the block.
void InSmallShm(const std::function<int()>& check) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a /dev/shm of its own and to be another user";
    const int code = WithSmallShm(2 * DBS_MEMMAP_SIZE, check);
    ASSERT_NE(code, -1) << "no /dev/shm of its own (no mount namespace here)";
    EXPECT_EQ(code, 0);
}

// The lines of a start-up, with what went wrong printed, 0 when as expected.
int StartsWith(const std::string& name, const std::vector<std::string>& expected, bool available) {
    TMemoryLogBox box;
    TSysLogCore log{{"", "LOG", 1000, false}, &box, nullptr, "."};
    TSharedBlock shared{log, name};
    shared.CreateAndMap();
    if (box.lines == expected && shared.IsAvailable() == available) return 0;
    for (const auto& line : box.lines) std::fprintf(stderr, "logged: %s\n", line.c_str());
    return 1;
}

TEST(FullShm, ABlockThatCannotHaveItsMemoryIsNotMadeAndSaysHowMuchIsMissing) {
    InSmallShm([] {
        const TBlockNameGuard guard;
        if (FillAsOtherUser() != 0) return 10;
        const std::vector<std::string> expected = {
            "FormCreate> Create FileMapping......failure\r",
            "FormCreate> no room in /dev/shm for the block (524288 bytes needed)\r"};
        if (StartsWith(guard.name, expected, false) != 0) return 11;
        struct stat info {};
        if (stat(("/dev/shm" + guard.name).c_str(), &info) == 0) return 12;  // left behind
        // With room again, the next start makes it, every page allocated.
        if (EmptyAsOtherUser() != 0) return 13;
        if (StartsWith(guard.name,
                       {"FormCreate> Create FileMapping......success\r", "FormCreate>  sizeof(PMemMap)=524288\r"},
                       true) != 0)
            return 14;
        if (stat(("/dev/shm" + guard.name).c_str(), &info) != 0 || info.st_blocks * 512 < DBS_MEMMAP_SIZE) return 15;
        return 0;
    });
}

// A block made while /dev/shm was full has holes; its next server fills
// them before using it, or says how much is missing.
TEST(FullShm, AnExistingBlockWithHolesGetsItsMemoryBeforeUse) {
    InSmallShm([] {
        const TBlockNameGuard guard;
        const int fd = shm_open(guard.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, DBS_MEMMAP_SIZE) != 0) return 10;
        static const char page[4096] = {1};
        if (pwrite(fd, page, sizeof page, 0) != static_cast<ssize_t>(sizeof page)) return 11;
        close(fd);
        if (FillAsOtherUser() != 0) return 12;
        const std::string exists = "FormCreate> Create FileMapping......already exists [";
        TMemoryLogBox box;
        TSysLogCore log{{"", "LOG", 1000, false}, &box, nullptr, "."};
        TSharedBlock shared{log, guard.name};
        shared.CreateAndMap();
        if (shared.IsAvailable() || box.lines.size() != 2) return 13;
        const std::string missing =
            "no room in /dev/shm for the block (" + std::to_string(DBS_MEMMAP_SIZE - 4096) + " bytes needed)";
        if (box.lines[1] != "FormCreate> " + missing + "\r" || shared.Problem() != missing) return 14;
        return 0;
    });
}

// Another user shrinks the block (its mode lets everyone) and fills
// /dev/shm: the server's next access finds no memory for the page.
TEST(FullShm, PagesLostToAFullShmStopMotionAndAreSharedAgainOnceThereIsRoom) {
    if (const std::string why = WhyBusErrorsMissTheirAddress(); !why.empty()) GTEST_SKIP() << why;
    InSmallShm([] {
        const TBlockNameGuard guard;
        TMemoryLogBox box;
        TSysLogCore log{{"", "LOG", 1000, false}, &box, nullptr, "."};
        TSharedBlock shared{log, guard.name};
        shared.CreateAndMap();
        if (!shared.IsAvailable()) return 10;
        if (ResizeAsOtherUser(guard.name, 0) != 0 || FillAsOtherUser() != 0) return 11;
        box.lines.clear();

        block::Store(shared.MyPMemMap, TDoubleArea::rangle, 3, 1.5);  // completes on a private page
        if (block::Load(shared.MyPMemMap, TDoubleArea::rangle, 3) != 1.5) return 12;
        if (shared.KeepWhole() != TSharedBlock::TLook::SharingLost || shared.IsShared()) return 13;
        const std::string lost = "Timer2> shared memory " + guard.name +
                                 ": /dev/shm has no room for its pages; 1 pages are private to the server now, so "
                                 "clients no longer reach the servos: motion is stopped until the block is shared "
                                 "again\r";
        if (box.lines != std::vector<std::string>{lost}) return 14;
        // Still full: tried at each look, said once.
        if (shared.KeepWhole() != TSharedBlock::TLook::Fine || box.lines.size() != 1 || shared.IsShared()) return 15;

        if (EmptyAsOtherUser() != 0) return 16;
        if (shared.KeepWhole() != TSharedBlock::TLook::SharedAgain || !shared.IsShared()) return 17;
        if (box.lines.back() != "Timer2> shared memory " + guard.name + " is shared again; motion may start\r")
            return 18;
        // A client's write reaches the server's view again.
        TBlockClient client = TBlockClient::Open(guard.name);
        if (!client.IsOpen()) return 19;
        block::Store(client.Map(), TDoubleArea::wangle, 3, 42.0);
        if (block::Load(shared.MyPMemMap, TDoubleArea::wangle, 3) != 42.0) return 20;
        return 0;
    });
}

}  // namespace
