// The loader takes a bare name from the program's folder and the system
// folder only: a driver planted in the current folder is never run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "everyone_access.h"
#include "library_loader.h"
#include "program_path.h"
#include "common/temp_dir.h"

namespace {

const std::string kBareName = "planted_driver_" + std::to_string(GetCurrentProcessId()) + ".dll";

// Stands in the given folder while it lives.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~TCurrentFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST(Win32LibraryLoader, ABareNameOnlyInTheCurrentFolderIsRefused) {
    const TTempDir dir;
    std::filesystem::copy_file(OSPREY_LIBRARY, dir / kBareName);
    const TCurrentFolder here(dir.Path());

    const platform::TLibraryHandle library = platform::TLibraryHandle::Load(kBareName);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_NE(library.Error().find(kBareName), std::string::npos) << library.Error();
    // The same file named with its folder loads: the refusal is the search's.
    EXPECT_TRUE(platform::TLibraryHandle::Load((dir / kBareName).string()).IsLoaded());
}

TEST(Win32LibraryLoader, ABareNameBesideTheProgramLoadsAndBindsByName) {
    const auto beside = platform::ProgramFolder() / kBareName;
    std::filesystem::copy_file(OSPREY_LIBRARY, beside, std::filesystem::copy_options::overwrite_existing);
    {
        platform::TLibraryHandle library = platform::TLibraryHandle::Load(kBareName);
        ASSERT_TRUE(library.IsLoaded()) << library.Error();
        EXPECT_NE(library.Symbol("KRS_OpenPort"), nullptr);
        EXPECT_EQ(library.Symbol("KRS_NoSuchEntry"), nullptr);
        EXPECT_TRUE(std::filesystem::equivalent(library.Path(), beside));
        library.Release();
        EXPECT_FALSE(library.IsLoaded());
    }
    std::filesystem::remove(beside);
}

TEST(Win32LibraryLoader, ALibraryOthersMayChangeIsRefused) {
    const TTempDir dir;
    std::filesystem::create_directory(dir / "open");
    const auto inOpenFolder = dir / "open" / kBareName;
    const auto opened = dir / kBareName;
    for (const auto& file : {inOpenFolder, opened}) std::filesystem::copy_file(OSPREY_LIBRARY, file);
    AllowEveryone(dir / "open", FILE_GENERIC_READ | FILE_GENERIC_WRITE);
    AllowEveryone(opened, FILE_GENERIC_READ | FILE_GENERIC_WRITE);
    for (const auto& file : {inOpenFolder, opened}) {
        const platform::TLibraryHandle library = platform::TLibraryHandle::Load(file.string());
        EXPECT_FALSE(library.IsLoaded()) << file;
        EXPECT_NE(library.Error().find("can be changed by other users"), std::string::npos) << library.Error();
    }
}

}  // namespace
