// Who besides this user may change a folder or file, as its access list
// says.

#include <gmock/gmock.h>

#include "data_folder.h"
#include "everyone_access.h"
#include "owner_check.h"
#include "common/temp_dir.h"

namespace {

using testing::HasSubstr;

TEST(Win32OwnerCheck, AFolderOrFileThatOthersMayChangeIsNamedWithWho) {
    const TTempDir dir;
    const auto own = dir / "own";
    const auto open = dir / "open";
    const auto readable = dir / "readable";
    for (const auto& folder : {own, open, readable}) std::filesystem::create_directory(folder);
    AllowEveryone(open, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE);
    AllowEveryone(readable, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);

    EXPECT_EQ(platform::FolderOthersCanChange(own), "");
    EXPECT_EQ(platform::FolderOthersCanChange(readable), "");
    EXPECT_THAT(platform::FolderOthersCanChange(open),
                HasSubstr("folder " + open.string() + " can be changed by other users ("));
    EXPECT_THAT(platform::FolderOthersCanChange(dir / "missing"), HasSubstr("is missing"));

    // A file is judged by its folder, then by its own list.
    const auto shared = own / "shared.ini";
    const auto kept = own / "kept.ini";
    for (const auto& file : {shared, kept}) std::ofstream(file) << "x";
    AllowEveryone(shared, FILE_GENERIC_WRITE);
    EXPECT_EQ(platform::FileOthersCanChange(kept), "");
    EXPECT_EQ(platform::FileOthersCanChange(own / "not-yet.ini"), "");
    EXPECT_THAT(platform::FileOthersCanChange(shared), HasSubstr("can be changed by other users ("));
    EXPECT_THAT(platform::FileOthersCanChange(open / "settings.ini"), HasSubstr("folder " + open.string()));
}

TEST(Win32OwnerCheck, ADataFolderOthersMayChangeIsRefused) {
    const TTempDir dir;
    const auto open = dir / "open";
    std::filesystem::create_directory(open);
    AllowEveryone(open, FILE_GENERIC_READ | FILE_GENERIC_WRITE);
    EXPECT_EQ(platform::DataFolder(dir.Path()).problem, "");
    EXPECT_THAT(platform::DataFolder(open).problem,
                HasSubstr("data folder " + open.string() + " can be changed by other users ("));
    // So is the one in the user's configuration folder.
    std::filesystem::create_directory(open / "dbserver");
    AllowEveryone(open / "dbserver", FILE_GENERIC_READ | FILE_GENERIC_WRITE);
    const platform::TDataFolderPlaces places{dir / "no-program-folder", open};
    EXPECT_THAT(platform::DataFolder({}, places).problem, HasSubstr("can be changed by other users ("));
}

}  // namespace
