// A save killed at any moment leaves the old or the new settings file,
// whole: a child process saves in a loop and is killed after a random short
// delay, round after round.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "common/temp_dir.h"
#include "ini_file.h"
#include "ini_gt.h"

namespace {

// The padding makes each save long enough that a cut file would show.
const std::string kPadding(8192, 'x');

std::string Whole(int n) { return "[S]\nn=" + std::to_string(n) + "\npad=" + kPadding + "\nend=1\n"; }

// Saves n = first, first + 1, ... for ever, through the INI file class and
// TIniGT in turn. Only ever runs in the child.
[[noreturn]] void SaveForEver(const std::filesystem::path& path, int first) {
    TIniFile file(path);
    TIniGT ini;
    ini.SetFileName(path.string());
    for (int n = first;; ++n) {
        if (n % 2 == 0)
            file.WriteString("S", "n", std::to_string(n));
        else
            ini.WriteInt("S", "n", n);
    }
}

TEST(SettingsSave, KilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
    TTempDir dir;
    const auto path = dir / "settings.ini";
    WriteFile(path, Whole(0));
    std::mt19937 random(std::random_device{}());
    // A slow machine (a sanitizer build, other work) may need longer than
    // 3 ms for the first save: the kills wait longer while none has saved.
    int maxDelayUs = 3000;

    int n = 0;
    int roundsThatSaved = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 150 && std::chrono::steady_clock::now() < until; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveForEver(path, n + 1);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxDelayUs)(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself";

        const std::string text = ReadFile(path);
        const auto value = TIniDocument(text).Value("S", "n");
        const int stored = value ? std::stoi(*value) : -1;
        ASSERT_EQ(text, Whole(stored)) << "round " << round << ": the file is not one whole save";
        ASSERT_GE(stored, n) << "round " << round << ": an older file came back";
        if (stored > n)
            ++roundsThatSaved;
        else if (roundsThatSaved == 0 && maxDelayUs < 200000)
            maxDelayUs *= 2;
        n = stored;
    }
    // Otherwise the kills all came before the first save and nothing was tried.
    EXPECT_GT(roundsThatSaved, 0);
}

}  // namespace
