// The data folder on Windows: beside the program in a build or a copied
// program folder, in the user's folder for a copy the installer put in
// place (its marker file beside the programs), even where that folder can
// be written (an administrator, wine).

#include <gtest/gtest.h>

#include <fstream>

#include <windows.h>

#include "data_folder.h"
#include "common/temp_dir.h"

namespace {

TEST(Win32DataFolder, AnInstalledCopyKeepsItsDataInTheUsersFolder) {
    const TTempDir root;
    const auto program = root / "Program Files" / "dbserver";
    const auto user = root / "Roaming";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(user);
    const platform::TDataFolderPlaces places{program, user};

    EXPECT_FALSE(platform::IsInstalledProgramFolder(program));
    const platform::TDataFolderChoice build = platform::DataFolder({}, places);
    EXPECT_EQ(build.folder, program) << build.problem;

    std::ofstream(program / platform::kInstalledMarker) << "installed\n";
    EXPECT_TRUE(platform::IsInstalledProgramFolder(program));
    const platform::TDataFolderChoice installed = platform::DataFolder({}, places);
    EXPECT_EQ(installed.folder, user / "dbserver") << installed.problem;
    EXPECT_TRUE(installed.problem.empty()) << installed.problem;
    EXPECT_TRUE(std::filesystem::is_directory(user / "dbserver"));
}

}  // namespace
