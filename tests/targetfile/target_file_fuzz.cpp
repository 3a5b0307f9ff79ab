// libFuzzer target: arbitrary bytes as a target file, through every reader.
// Any broken check aborts, so the fuzzer keeps the input as a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/temp_dir.h"
#include "target_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TTempDir scratch;
    const std::string problem = CheckTargetFileInput({reinterpret_cast<const char*>(data), size}, scratch.Path());
    if (!problem.empty()) {
        std::fprintf(stderr, "target_file: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
