#pragma once
// The libudev entry points the port list uses, looked up at run time.

#include <libudev.h>

#include <memory>

namespace platform {

struct TUdevApi {
#define DBS_UDEV_ENTRY(name) decltype(&::name) name = nullptr;
#include "udev_entries.inc"
#undef DBS_UDEV_ENTRY
};

// The library's entry points, or null when it or any entry is missing.
std::shared_ptr<const TUdevApi> LoadUdevApi(const char* library);

// Owners of libudev's reference-counted objects.
template <class T>
class TUdevRef {
public:
    using TUnref = T* (*)(T*);
    TUdevRef(T* object, TUnref unref) : object_(object), unref_(unref) {}
    ~TUdevRef() {
        if (object_ != nullptr) unref_(object_);
    }
    TUdevRef(const TUdevRef&) = delete;
    TUdevRef& operator=(const TUdevRef&) = delete;
    TUdevRef(TUdevRef&& other) noexcept : object_(other.object_), unref_(other.unref_) { other.object_ = nullptr; }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_;
    TUnref unref_;
};

}  // namespace platform
