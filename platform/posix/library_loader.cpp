#include "library_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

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

LibraryHandle LibraryHandle::Load(const std::string& file_name) {
    LibraryHandle library;
    // The search for a bare name uses the RUNPATH of the object that calls
    // dlopen, so this layer must stay linked into the program itself (a
    // static library), never into a shared library of its own.
    library.handle_ = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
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
