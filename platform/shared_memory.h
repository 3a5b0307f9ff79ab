#pragma once
// Named, system-wide shared memory objects.

#include <cstddef>
#include <string>

namespace platform {

struct SharedMemoryHandle {
    int handle = -1;       // -1: none was obtained
    bool existed = false;  // the object was there before this call
    int error = 0;         // errno of the failing step when handle is -1
    // An existing object that another user owns or whose mode is not 0666,
    // also when it could not be opened: whose it is and its mode.
    bool unusual = false;
    unsigned owner = 0;
    std::string ownerName;  // empty when the user has no name here
    unsigned mode = 0;
    // Root leaves an object alone that another user (not root) owns: that
    // user could have made it to be used against root (error: EPERM).
    bool refused = false;
};

// Creates the object `name` with `size` bytes, readable and writable by
// every local user, or opens it when it exists already (then grown to
// `size` when smaller, which counts as a failure when refused).
SharedMemoryHandle CreateOrOpenSharedMemory(const std::string& name, std::size_t size);

// Opens an existing object for reading and writing; fails when it is
// missing or smaller than `size`.
SharedMemoryHandle OpenSharedMemory(const std::string& name, std::size_t size);

// Maps `size` bytes of the object shared and read/write; nullptr on failure.
// Every local user may resize the object, and an access past its end would
// end the process with SIGBUS; so an access to the mapping that finds the
// object shrunk restores its size (any process that may write it may) and
// completes. Where the size cannot be restored, the page comes back as a
// private page of zeros, no longer shared, and the access completes all the
// same. The handling is async-signal-safe, comes before that of handlers
// installed earlier (a sanitizer's), and leaves bus errors at any other
// address to them, or to the default action.
void* MapSharedMemory(int handle, std::size_t size);
void UnmapSharedMemory(void* address, std::size_t size);

// What was done for a mapping since the last look.
struct SharedMemoryRepairs {
    int resized = 0;       // the object's size was found changed and restored
    int privatePages = 0;  // pages made private because it could not be
    bool failed = false;   // the size could not be restored
};

// For a regular look, such as a status timer's: restores the size of the
// object under the mapping at `address` when another process changed it
// (grown, or shrunk with no access since), and tells what was repaired
// since the last call, here or on an access.
SharedMemoryRepairs KeepSharedMemoryWhole(void* address);
void CloseSharedMemory(int handle);

// Removes the name; processes that have it mapped keep their mapping.
bool RemoveSharedMemory(const std::string& name);

}  // namespace platform
