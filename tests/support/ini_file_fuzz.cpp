// libFuzzer target: arbitrary bytes as a settings file, through every read
// and a checked write. Any broken check aborts, so the fuzzer keeps the
// input as a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ini_file_check.h"

namespace {

class TScratchFolder {
public:
    TScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ini-file-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~TScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TScratchFolder scratch;
    const std::string problem = CheckIniFileInput({reinterpret_cast<const char*>(data), size}, scratch.path);
    if (!problem.empty()) {
        std::fprintf(stderr, "ini_file: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
