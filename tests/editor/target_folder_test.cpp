#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "../common/temp_dir.h"
#include "target_folder.h"

namespace {

namespace fs = std::filesystem;

// The current folder for the life of one test.
class TInFolder {
public:
    explicit TInFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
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
        {"", real},
        {".", real},
        {"robot", real / "robot"},
        {"robot/", real / "robot"},
        {"link", real / "robot"},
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
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TTempDir dir;
    fs::create_directory(dir / "closed");
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0), 0);
    const TTargetFolder folder = OpenTargetFolder(dir / "closed");
    EXPECT_EQ(folder.problem, "cannot be read: Permission denied");
    EXPECT_TRUE(folder.path.empty());
    chmod((dir / "closed").c_str(), 0700);
}

}  // namespace
