#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temp_dir.h"
#include "target_file_check.h"

namespace {

// The fuzz target's seeds and every input it ever found a fault with, through
// the same checks, in the normal test run.
TEST(TargetFileFuzzCorpus, EveryKeptInputPassesTheChecks) {
    TTempDir scratch;
    int inputs = 0;
    for (const char* folder : {"seeds", "regressions"}) {
        const auto path = std::filesystem::path(TARGETFILE_FUZZ_CORPUS) / folder;
        if (!std::filesystem::exists(path)) continue;
        for (const auto& file : std::filesystem::directory_iterator(path)) {
            ++inputs;
            EXPECT_EQ(CheckTargetFileInput(ReadFile(file.path()), scratch.Path()), "") << file.path();
        }
    }
    EXPECT_GT(inputs, 0) << "corpus not found at " << TARGETFILE_FUZZ_CORPUS;
}

}  // namespace
