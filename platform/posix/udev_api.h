#pragma once
// The libudev entry points the port list uses, looked up at run time.

#include <libudev.h>

#include <memory>

namespace platform {

struct UdevApi {
#define DBS_UDEV_ENTRY(name) decltype(&::name) name = nullptr;
#include "udev_entries.inc"
#undef DBS_UDEV_ENTRY
};

// The library's entry points, or null when it or any entry is missing.
std::shared_ptr<const UdevApi> LoadUdevApi(const char* library);

// Owners of libudev's reference-counted objects.
template <class T>
class UdevRef {
public:
    using Unref = T* (*)(T*);
    UdevRef(T* object, Unref unref) : object_(object), unref_(unref) {}
    ~UdevRef() {
        if (object_ != nullptr) unref_(object_);
    }
    UdevRef(const UdevRef&) = delete;
    UdevRef& operator=(const UdevRef&) = delete;
    UdevRef(UdevRef&& other) noexcept : object_(other.object_), unref_(other.unref_) { other.object_ = nullptr; }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_;
    Unref unref_;
};

}  // namespace platform
