// What a loaded library's handle does the same way on every system.
#include <utility>

#include "library_loader.h"

namespace platform {

TLibraryHandle::TLibraryHandle(TLibraryHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

TLibraryHandle& TLibraryHandle::operator=(TLibraryHandle&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

}  // namespace platform
