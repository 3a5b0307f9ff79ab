#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/temp_dir.h"
#include "common/other_user.h"
#include "target_folder.h"

namespace {

namespace fs = std::filesystem;

// The current folder for the life of one test.
class TInFolder {
public:
    explicit TInFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~TInFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(TargetFolder, UsableFoldersAreGivenAbsoluteWithLinksResolved) {
    TTempDir dir;
    const fs::path real = fs::canonical(dir.Path());
    fs::create_directory(dir / "robot");
    fs::create_directory_symlink(real / "robot", dir / "link");
    const TInFolder here(dir.Path());
    struct {
        const char* given;
        fs::path path;
    } const cases[] = {
        {"", real}, {".", real}, {"robot", real / "robot"}, {"robot/", real / "robot"}, {"link", real / "robot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TTargetFolder folder = OpenTargetFolder(c.given);
        EXPECT_EQ(folder.problem, "");
        EXPECT_EQ(folder.path, c.path);
    }
}

TEST(TargetFolder, FolderThatCannotBeUsedGivesTheReason) {
    TTempDir dir;
    WriteFile(dir / "arm_kondo.xml", "");
    fs::create_directory_symlink(dir / "gone", dir / "dangling");
    struct {
        fs::path given;
        const char* problem;
    } const cases[] = {
        {dir / "nowhere", "no such folder"},
        {dir / "dangling", "no such folder"},
        {dir / "arm_kondo.xml", "not a folder"},
        {dir / "arm_kondo.xml" / "x", "not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.string());
        const TTargetFolder folder = OpenTargetFolder(c.given);
        EXPECT_EQ(folder.problem, c.problem);
        EXPECT_TRUE(folder.path.empty());
    }
}

TEST(TargetFolder, FolderThatCannotBeReadGivesTheReason) {
    TTempDir dir;
    fs::create_directory(dir / "closed");
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0), 0);
    const auto check = [&] {
        const TTargetFolder folder = OpenTargetFolder(dir / "closed");
        return folder.problem == "cannot be read: Permission denied" && folder.path.empty() ? 0 : 1;
    };
    // Root reads every folder: the check is made as another user then.
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        EXPECT_EQ(AsOtherUser(check), 0);
    } else {
        EXPECT_EQ(check(), 0);
    }
    chmod((dir / "closed").c_str(), 0700);
}

TEST(TargetFolder, AnInstalledCopyEditsTheDataFolderAnyOtherTheCurrentFolder) {
    TTempDir dir;
    const fs::path real = fs::canonical(dir.Path());
    fs::create_directories(real / "usr/bin");
    fs::create_directories(real / "usr/lib/dbserver");
    fs::create_directories(real / "copy");
    fs::create_directories(real / "config");
    const TInFolder here(real / "copy");

    const TTargetFolder installed = DefaultTargetFolder({real / "usr/bin", real / "config"});
    EXPECT_EQ(installed.problem, "");
    EXPECT_EQ(installed.path, real / "config/dbserver");
    EXPECT_TRUE(fs::is_directory(real / "config/dbserver"));

    const TTargetFolder copied = DefaultTargetFolder({real / "copy", real / "config"});
    EXPECT_EQ(copied.problem, "");
    EXPECT_EQ(copied.path, real / "copy");

    // A data folder that others could change is refused, with the reason.
    ASSERT_EQ(chmod((real / "config/dbserver").c_str(), 0777), 0);
    const TTargetFolder refused = DefaultTargetFolder({real / "usr/bin", real / "config"});
    EXPECT_NE(refused.problem.find("config/dbserver"), std::string::npos) << refused.problem;
    EXPECT_TRUE(refused.path.empty());
}

}  // namespace
