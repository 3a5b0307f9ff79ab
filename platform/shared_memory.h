#pragma once
// Named, system-wide shared memory objects.

#include <cstddef>
#include <string>

namespace platform {

struct SharedMemoryHandle {
    int handle = -1;       // -1: none was obtained
    bool existed = false;  // the object was there before this call
    int error = 0;         // errno of the failing step when handle is -1
};

// Creates the object `name` with `size` bytes, readable and writable by
// every local user, or opens it when it exists already (then grown to
// `size` when smaller, which counts as a failure when refused).
SharedMemoryHandle CreateOrOpenSharedMemory(const std::string& name, std::size_t size);

// Opens an existing object for reading and writing; fails when it is
// missing or smaller than `size`.
SharedMemoryHandle OpenSharedMemory(const std::string& name, std::size_t size);

// Maps `size` bytes of the object shared and read/write; nullptr on failure.
void* MapSharedMemory(int handle, std::size_t size);
void UnmapSharedMemory(void* address, std::size_t size);
void CloseSharedMemory(int handle);

// Removes the name; processes that have it mapped keep their mapping.
bool RemoveSharedMemory(const std::string& name);

}  // namespace platform
