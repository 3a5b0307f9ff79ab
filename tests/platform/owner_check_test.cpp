// Folders and files that users other than this one and root could change.

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/temp_dir.h"
#include "owner_check.h"

namespace {

using testing::HasSubstr;

constexpr uid_t kNobody = 65534;

struct TFolderCase {
    const char* what;
    mode_t mode;
    bool otherOwner;
    const char* refusal;  // empty: accepted
    // Its group: the owner's own group (the folder's as made), or one that
    // is not the owner's alone (root only can give a folder away).
    bool sharedGroup = false;
};

// A group of this machine that is not root's private group: Debian's dialout.
constexpr gid_t kSharedGroup = 20;

TEST(OwnerCheck, AFolderIsOnlyAcceptedWhenNoOtherUserCanChangeIt) {
    const TFolderCase cases[] = {
        {"private", 0700, false, ""},
        {"readable by all", 0755, false, ""},
        {"writable by its owner's private group", 0775, false, ""},
        {"writable by a group of several users", 0775, false, "can be written by other users (mode 0775)", true},
        {"writable by all", 0777, false, "can be written by other users (mode 0777)"},
        {"sticky and writable by all, as /tmp", 01777, false, "can be written by other users (mode 1777)"},
        {"another user's", 0755, true, "belongs to another user (uid 65534)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.otherOwner || c.sharedGroup) && geteuid() != 0) continue;  // only root can give a folder away
        const TTempDir dir;
        const auto folder = dir / "program";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
        }
        if (c.sharedGroup) {
            ASSERT_EQ(chown(folder.c_str(), geteuid(), kSharedGroup), 0);
        }
        const std::string reason = platform::FolderOthersCanChange(folder);
        if (*c.refusal == '\0') {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_EQ(reason, "folder " + folder.string() + " " + c.refusal);
        }
        // A file in it is refused for its folder's sake.
        EXPECT_EQ(platform::FileOthersCanChange(folder / "file"), reason);
    }
    EXPECT_THAT(platform::FolderOthersCanChange("/nonexistent-folder"), HasSubstr("/nonexistent-folder"));
}

TEST(OwnerCheck, AFileInAPrivateFolderIsJudgedByItsOwnerAndModeAndWhereItsLinkLeads) {
    const TTempDir dir;
    const auto file = dir / "settings";
    WriteFile(file, "x");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(platform::FileOthersCanChange(file), "");

    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    EXPECT_EQ(platform::FileOthersCanChange(file), "can be written by other users (mode 0666)");

    // The link is private; the folder of what it leads to is not.
    const TTempDir other;
    ASSERT_EQ(chmod(other.Path().c_str(), 0777), 0);
    WriteFile(other / "planted", "x");
    ASSERT_EQ(chmod((other / "planted").c_str(), 0644), 0);
    std::filesystem::create_symlink(other / "planted", dir / "link");
    EXPECT_EQ(platform::FileOthersCanChange(dir / "link"),
              "folder " + other.Path().string() + " can be written by other users (mode 0777)");

    if (geteuid() == 0) {
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        EXPECT_EQ(platform::FileOthersCanChange(file), "belongs to another user (uid 65534)");
    }
}

}  // namespace
