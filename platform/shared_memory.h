#pragma once
// Named, system-wide shared memory objects.

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// Why an existing object is not taken for a block (the error is then EPERM).
// Every local user may map the block read/write, so any of them could put
// something else under its name: another user's block or file through a
// hard link, a FIFO, or a block of their own that they can remove and
// replace while the server runs.
enum class SharedMemoryRefusal {
    None,
    NotRegular,  // no regular file
    Linked,      // more than one name leads to it: a hard link
    OtherUser,   // another user made it (CreateOrOpenSharedMemory only)
};

struct TSharedMemoryHandle {
    int handle = -1;       // -1: none was obtained
    bool existed = false;  // the object was there before this call
    int error = 0;         // errno of the failing step when handle is -1
    // An existing object that another user owns or whose mode is not 0666,
    // also when it could not be opened: whose it is and its mode.
    bool unusual = false;
    unsigned owner = 0;
    std::string ownerName;  // empty when the user has no name here
    unsigned mode = 0;
    SharedMemoryRefusal refusal = SharedMemoryRefusal::None;
    unsigned links = 0;  // the number of names, for SharedMemoryRefusal::Linked
    // ENOSPC: the bytes of the object that could not be allocated.
    std::size_t unallocated = 0;
};

// Who may write an object besides its maker: every local user (a block that
// clients write), or nobody (a record that clients only read).
enum class TSharedMemoryWriters { Everyone, OwnerOnly };

// Creates the object `name` with `size` bytes, readable by every local user
// and writable as `writers` says, or opens it when it exists already (then
// grown to `size` when smaller, which counts as a failure when refused).
// Only an object made for this purpose is taken: a regular file with one
// name, made by this user (a block reserved at boot for the service's user,
// of size 0, is one). Its memory is allocated at once, so that no later
// access can find the system out of room (error ENOSPC when there is none).
TSharedMemoryHandle CreateOrOpenSharedMemory(const std::string& name, std::size_t size,
                                            TSharedMemoryWriters writers = TSharedMemoryWriters::Everyone);

// Opens an existing object for reading and writing; fails when it is
// missing or smaller than `size` (EINVAL), or when it is no regular file or
// has more than one name (EPERM, with the refusal).
TSharedMemoryHandle OpenSharedMemory(const std::string& name, std::size_t size);

// What ReadSharedMemory found.
struct TSharedMemoryCopy {
    bool copied = false;
    int error = 0;  // errno (ENOENT: no object of that name) when not copied
    SharedMemoryRefusal refusal = SharedMemoryRefusal::None;
    std::size_t length = 0;  // bytes copied: fewer than asked when the object is smaller
    unsigned owner = 0;      // the object's owner (posix)
};

// Copies the first `size` bytes of the existing object `name` into `buffer`
// without mapping it and without asking to write it; refuses what
// OpenSharedMemory refuses. The copy is not atomic: a reader checks it.
TSharedMemoryCopy ReadSharedMemory(const std::string& name, void* buffer, std::size_t size);

// The owner of the existing object `name`; nullopt when there is none or it
// cannot be told (Windows).
std::optional<unsigned> SharedMemoryOwner(const std::string& name);

// Whether the name still leads to the object of `handle`: another process
// of the same user (or root) may have removed it or put another in its place.
bool SharedMemoryStillNamed(int handle, const std::string& name);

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
struct TSharedMemoryRepairs {
    int resized = 0;       // the object's size was found changed and restored
    int privatePages = 0;  // pages made private since the last look
    bool failed = false;   // the size could not be restored
    int sizeError = 0;     // errno of the failing restore, when failed
    // Pages were made private with the size right: the system had no memory
    // for them (a full /dev/shm).
    bool noRoom = false;
    // Pages of the mapping that are private now, not shared with others.
    int stillPrivate = 0;
    bool sharedAgain = false;  // this look put the last private pages back
};

// For a regular look, such as a status timer's: restores the size of the
// object under the mapping at `address` when another process changed it
// (grown, or shrunk with no access since); when pages are private, tries to
// allocate the object's memory and share them again (their contents become
// the object's); and tells what was repaired since the last call, here or
// on an access.
TSharedMemoryRepairs KeepSharedMemoryWhole(void* address);
void CloseSharedMemory(int handle);

// Removes the name; processes that have it mapped keep their mapping.
bool RemoveSharedMemory(const std::string& name);

}  // namespace platform
