// A replacement killed at any moment leaves the old or the new file whole:
// a child replaces in a loop and is killed once it has replaced at least
// once, a little later each round. Nobody reads the file meanwhile: an
// open reader would make the replacement fail, not tear it.

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "atomic_file.h"
#include "common/temp_dir.h"

namespace {

bool IsWhole(const std::string& text) {
    if (text == "before") return true;
    if (text.size() != (1u << 20)) return false;
    return text.find_first_not_of(text.front()) == std::string::npos;
}

TEST(Win32AtomicFile, KilledMidwayLeavesTheOldOrTheNewFileWhole) {
    const TTempDir dir;
    const auto file = dir / "settings.ini";
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(platform::ReplaceFileContents(file, "before"));
        const std::string event_name = "dbserver-test-replaced-" + std::to_string(GetCurrentProcessId());
        HANDLE replaced = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
        ASSERT_NE(replaced, nullptr);
        std::wstring command = L"\"" + std::filesystem::path(REPLACE_LOOP_PROGRAM).wstring() + L"\" \"" +
                               file.wstring() + L"\" " + std::filesystem::path(event_name).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
        // Waits for the first replacement; a child that ended has failed.
        const HANDLE either[] = {replaced, child.hProcess};
        ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, INFINITE), WAIT_OBJECT_0) << "round " << round;
        for (int yield = 0; yield < round * 50; ++yield) SwitchToThread();
        ASSERT_TRUE(TerminateProcess(child.hProcess, 9));
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        CloseHandle(replaced);

        const std::string left = ReadFile(file);
        EXPECT_TRUE(IsWhole(left)) << "round " << round << ": " << left.size() << " bytes";
        EXPECT_NE(left, "before") << "round " << round;
    }
}

TEST(Win32AtomicFile, ReplacesAFileThatExistsAndMakesOneThatDoesNot) {
    const TTempDir dir;
    EXPECT_TRUE(platform::ReplaceFileContents(dir / "new.ini", "first"));
    EXPECT_EQ(ReadFile(dir / "new.ini"), "first");
    EXPECT_TRUE(platform::ReplaceFileContents(dir / "new.ini", "second"));
    EXPECT_EQ(ReadFile(dir / "new.ini"), "second");
    // A folder that does not exist: refused, nothing made.
    EXPECT_FALSE(platform::ReplaceFileContents(dir / "missing" / "x.ini", "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
