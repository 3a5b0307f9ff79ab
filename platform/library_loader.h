#pragma once
// Shared libraries loaded at run time and their exported symbols.

#include <filesystem>
#include <string>

namespace platform {

// Owns one loaded library; the library is released when the owner is
// destroyed, reset or assigned another one.
class TLibraryHandle {
public:
    TLibraryHandle() = default;
    ~TLibraryHandle() { Release(); }
    TLibraryHandle(TLibraryHandle&& other) noexcept;
    TLibraryHandle& operator=(TLibraryHandle&& other) noexcept;
    TLibraryHandle(const TLibraryHandle&) = delete;
    TLibraryHandle& operator=(const TLibraryHandle&) = delete;

    // Loads `fileName` with every symbol resolved at once and none made
    // visible to later loads. A bare name is looked up in the program's
    // own library folders (ProgramLibraryFolders: its RUNPATH), never in
    // the current folder or LD_LIBRARY_PATH. On failure IsLoaded() is
    // false and Error() says why.
    // TUnload::Never keeps the library in the process after Release, until
    // the process ends: for a library that brings in others which were not
    // made to be unloaded (a window toolkit's).
    enum class TUnload { OnRelease, Never };
    static TLibraryHandle Load(const std::string& fileName, TUnload unload = TUnload::OnRelease);

    bool IsLoaded() const { return handle_ != nullptr; }
    // Address of the exported symbol `name`; nullptr when absent.
    void* Symbol(const std::string& name) const;
    // The file that was loaded, as the system found it; empty when none.
    std::filesystem::path Path() const;
    const std::string& Error() const { return error_; }
    // Releases the library now; every address taken from it becomes invalid.
    void Release();

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace platform
