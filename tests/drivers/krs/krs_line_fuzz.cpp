// libFuzzer target: arbitrary bytes as register operations of osprey and
// the replies its reads get. Any broken check aborts, so the fuzzer keeps
// the input as a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "krs_line_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = CheckKrsLineInput({reinterpret_cast<const char*>(data), size});
    if (!problem.empty()) {
        std::fprintf(stderr, "krs_line: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
