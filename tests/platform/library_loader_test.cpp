// Loading a library runs its code: one that others could have placed or
// changed is refused before it is opened.

#include <gmock/gmock.h>

#include <sys/stat.h>

#include "common/temp_dir.h"
#include "library_loader.h"

namespace {

TEST(LibraryLoader, RefusesALibraryOthersCouldChangeAndNamesWhy) {
    const TTempDir dir;
    const auto library = dir / "driver_x64.so";
    std::filesystem::copy_file(OSPREY_LIBRARY, library);
    ASSERT_EQ(chmod(library.c_str(), 0755), 0);
    EXPECT_TRUE(platform::TLibraryHandle::Load(library.string()).IsLoaded());

    ASSERT_EQ(chmod(library.c_str(), 0777), 0);
    platform::TLibraryHandle planted = platform::TLibraryHandle::Load(library.string());
    EXPECT_FALSE(planted.IsLoaded());
    EXPECT_EQ(planted.Error(), library.string() + ": can be written by other users (mode 0777)");

    ASSERT_EQ(chmod(library.c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    planted = platform::TLibraryHandle::Load(library.string());
    EXPECT_FALSE(planted.IsLoaded());
    EXPECT_EQ(planted.Error(),
              library.string() + ": folder " + dir.Path().string() + " can be written by other users (mode 0777)");
}

}  // namespace
