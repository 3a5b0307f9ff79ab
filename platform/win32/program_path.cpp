#include "program_path.h"

#include "win_handles.h"

namespace platform {

namespace {

std::filesystem::path ProgramFile() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::filesystem::path ProgramFolder() {
    const auto file = ProgramFile();
    return file.empty() ? std::filesystem::current_path() : file.parent_path();
}

std::filesystem::path ProgramFileName() { return ProgramFile().filename(); }

// The loader takes drivers from the program's folder and the system folder
// (library_loader.cpp); the program's folder is its own.
std::vector<std::filesystem::path> ProgramLibraryFolders() { return {ProgramFolder()}; }

}  // namespace platform
