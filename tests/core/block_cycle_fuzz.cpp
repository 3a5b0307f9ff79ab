// libFuzzer target: arbitrary client writes into the block through cycles
// of the exchange threads. Any broken check aborts, so the fuzzer keeps the
// input as a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "block_cycle_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = CheckBlockCycleInput({reinterpret_cast<const char*>(data), size});
    if (!problem.empty()) {
        std::fprintf(stderr, "block_cycle: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
