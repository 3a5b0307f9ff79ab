#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "krs_line_check.h"
#include "common/temp_dir.h"

namespace {

// The fuzz target's seeds and every input it ever found a fault with, through
// the same checks, in the normal test run.
TEST(KrsLineFuzzCorpus, EveryKeptInputPassesTheChecks) {
    int inputs = 0;
    for (const char* folder : {"seeds", "regressions"}) {
        const auto path = std::filesystem::path(KRS_LINE_FUZZ_CORPUS) / folder;
        if (!std::filesystem::exists(path)) continue;
        for (const auto& file : std::filesystem::directory_iterator(path)) {
            ++inputs;
            EXPECT_EQ(CheckKrsLineInput(ReadFile(file.path())), "") << file.path();
        }
    }
    EXPECT_GT(inputs, 0) << "corpus not found at " << KRS_LINE_FUZZ_CORPUS;
}

}  // namespace
