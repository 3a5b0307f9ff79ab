#include "library_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "owner_check.h"

namespace platform {

LibraryHandle::LibraryHandle(LibraryHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

LibraryHandle& LibraryHandle::operator=(LibraryHandle&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

namespace {

// The folders the system searches for a bare name on the program's behalf
// (LD_LIBRARY_PATH, the program's RUNPATH, the system folders), in order;
// the system's cache of installed libraries is not among them.
std::vector<std::filesystem::path> SearchFolders() {
    std::vector<std::filesystem::path> folders;
    void* program = dlopen(nullptr, RTLD_NOW);
    if (program == nullptr) return folders;
    Dl_serinfo size {};
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[size.dls_size]);
        auto* info = reinterpret_cast<Dl_serinfo*>(buffer.get());
        if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
        }
    }
    dlclose(program);
    return folders;
}

// The file a load of `file_name` would take from a folder, or the name
// itself when no listed folder has it (the system's cache then decides).
std::filesystem::path FileToLoad(const std::string& file_name) {
    if (file_name.find('/') != std::string::npos) return file_name;
    for (const auto& folder : SearchFolders()) {
        std::error_code error;
        const auto candidate = folder / file_name;
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return file_name;
}

}  // namespace

LibraryHandle LibraryHandle::Load(const std::string& file_name) {
    LibraryHandle library;
    // The search for a bare name uses the RUNPATH of the program, so this
    // layer must stay linked into the program itself (a static library),
    // never into a shared library of its own. Loading runs the library's
    // code at once: one that others could have planted or changed is
    // refused before it is opened.
    const std::filesystem::path file = FileToLoad(file_name);
    if (file.has_parent_path()) {
        if (const std::string reason = FileOthersCanChange(file); !reason.empty()) {
            library.error_ = file.string() + ": " + reason;
            return library;
        }
    }
    library.handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle_ == nullptr) {
        const char* error = dlerror();
        library.error_ = error != nullptr ? error : "cannot load " + file_name;
    }
    return library;
}

void* LibraryHandle::Symbol(const std::string& name) const {
    if (handle_ == nullptr) return nullptr;
    return dlsym(handle_, name.c_str());
}

std::filesystem::path LibraryHandle::Path() const {
    if (handle_ == nullptr) return {};
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
    return map->l_name;
}

void LibraryHandle::Release() {
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace platform
