#include "library_loader.h"

#include <utility>

#include "owner_check.h"
#include "program_path.h"
#include "win_handles.h"

namespace platform {

TLibraryHandle TLibraryHandle::Load(const std::string& fileName, TUnload unload) {
    TLibraryHandle library;
    // The program's folder and the system folder, never the current folder
    // or PATH: a driver planted where the user happens to stand must not run.
    constexpr DWORD kSearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    const bool bare = fileName.find_first_of("/\\:") == std::string::npos;
    // Loading runs the library's code at once: one that others could have
    // planted or changed is refused before it is opened. The system folder
    // is the system's.
    const std::filesystem::path named(win32::Wide(fileName));
    const std::filesystem::path file = bare ? ProgramFolder() / named : named;
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        if (const std::string reason = FileOthersCanChange(file); !reason.empty()) {
            library.error_ = file.string() + ": " + reason;
            return library;
        }
    }
    HMODULE module =
        LoadLibraryExW(named.c_str(), nullptr, bare ? kSearch : LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | kSearch);
    if (module == nullptr) {
        library.error_ = fileName + ": " + win32::ErrorText(GetLastError());
        return library;
    }
    if (unload == TUnload::Never) {
        // Pinned: FreeLibrary no longer unloads it.
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(module), &pinned);
    }
    library.handle_ = module;
    return library;
}

void* TLibraryHandle::Symbol(const std::string& name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
}

std::filesystem::path TLibraryHandle::Path() const {
    if (handle_ == nullptr) return {};
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(static_cast<HMODULE>(handle_), buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return buffer;
}

void TLibraryHandle::Release() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

}  // namespace platform
