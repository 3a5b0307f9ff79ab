#include "shared_memory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mapping_guard.h"

namespace platform {
namespace {

SharedMemoryHandle Failed(int fd) {
    const int error = errno;
    if (fd >= 0) close(fd);
    return {-1, false, error};
}

// An object made by another program may be smaller than the block.
bool EnsureSize(int fd, std::size_t size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (static_cast<std::size_t>(st.st_size) >= size) return true;
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

}  // namespace

SharedMemoryHandle CreateOrOpenSharedMemory(const std::string& name, std::size_t size) {
    // Another process may create or remove the object between our two
    // attempts; a few rounds settle that race.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The umask narrows the mode given to shm_open.
            if (fchmod(fd, 0666) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
                const int error = errno;
                close(fd);
                shm_unlink(name.c_str());
                return {-1, false, error};
            }
            return {fd, false, 0};
        }
        if (errno != EEXIST) return Failed(-1);

        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd >= 0) {
            if (!EnsureSize(fd, size)) return Failed(fd);
            return {fd, true, 0};
        }
        if (errno != ENOENT) return Failed(-1);
    }
    return {-1, false, EAGAIN};
}

SharedMemoryHandle OpenSharedMemory(const std::string& name, std::size_t size) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return Failed(-1);
    struct stat st {};
    if (fstat(fd, &st) != 0) return Failed(fd);
    if (static_cast<std::size_t>(st.st_size) < size) {
        close(fd);
        return {-1, true, EINVAL};
    }
    return {fd, true, 0};
}

void* MapSharedMemory(int handle, std::size_t size) {
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
    if (address == MAP_FAILED) return nullptr;
    if (!GuardMapping(address, size, handle)) {
        const int error = errno;
        munmap(address, size);
        errno = error;
        return nullptr;
    }
    return address;
}

void UnmapSharedMemory(void* address, std::size_t size) {
    if (address == nullptr) return;
    UnguardMapping(address);
    munmap(address, size);
}

void CloseSharedMemory(int handle) {
    if (handle >= 0) close(handle);
}

bool RemoveSharedMemory(const std::string& name) {
    return shm_unlink(name.c_str()) == 0;
}

}  // namespace platform
