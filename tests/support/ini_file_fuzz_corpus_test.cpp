#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temp_dir.h"
#include "ini_file_check.h"

namespace {

// The fuzz target's seeds and every input it ever found a fault with, through
// the same checks, in the normal test run.
TEST(IniFileFuzzCorpus, EveryKeptInputPassesTheChecks) {
    TTempDir scratch;
    int inputs = 0;
    for (const char* folder : {"seeds", "regressions"}) {
        const auto path = std::filesystem::path(INI_FILE_FUZZ_CORPUS) / folder;
        if (!std::filesystem::exists(path)) continue;
        for (const auto& file : std::filesystem::directory_iterator(path)) {
            ++inputs;
            EXPECT_EQ(CheckIniFileInput(ReadFile(file.path()), scratch.Path()), "") << file.path();
        }
    }
    EXPECT_GT(inputs, 0) << "corpus not found at " << INI_FILE_FUZZ_CORPUS;
}

}  // namespace
