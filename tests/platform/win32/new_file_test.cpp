// A log file is made new or not at all: an existing file of that name is
// never overwritten or appended to.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "new_file.h"
#include "common/temp_dir.h"

namespace {

TEST(Win32NewFile, WritesANewFileAndNeverOverwritesOne) {
    const TTempDir dir;
    const auto log = dir / "server.log";
    std::FILE* made = platform::CreateNewFile(log);
    ASSERT_NE(made, nullptr);
    std::fputs("first line\n", made);
    std::fclose(made);
    EXPECT_EQ(ReadFile(log), "first line\n");

    errno = 0;
    EXPECT_EQ(platform::CreateNewFile(log), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(log), "first line\n");
}

TEST(Win32NewFile, AFolderThatIsMissingIsNamedSo) {
    const TTempDir dir;
    errno = 0;
    EXPECT_EQ(platform::CreateNewFile(dir / "missing" / "server.log"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
