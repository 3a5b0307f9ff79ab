#include "program_path.h"

#include <system_error>

namespace platform {
namespace {

std::filesystem::path ProgramFile() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace

std::filesystem::path ProgramFolder() {
    const auto file = ProgramFile();
    return file.empty() ? std::filesystem::path(".") : file.parent_path();
}

std::filesystem::path ProgramFileName() {
    return ProgramFile().filename();
}

}  // namespace platform
