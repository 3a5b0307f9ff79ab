#include "shared_memory.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mapping_guard.h"

namespace platform {
namespace {

SharedMemoryHandle Failed(int fd) {
    SharedMemoryHandle failed;
    failed.error = errno;
    if (fd >= 0) close(fd);
    return failed;
}

SharedMemoryHandle Opened(int fd, bool existed) {
    SharedMemoryHandle opened;
    opened.handle = fd;
    opened.existed = existed;
    return opened;
}

// An object made by another program may be smaller than the block.
bool EnsureSize(int fd, std::size_t size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (static_cast<std::size_t>(st.st_size) >= size) return true;
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

std::string UserName(uid_t uid) {
    passwd entry {};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr || entry.pw_name == nullptr)
        return {};
    return entry.pw_name;
}

// Tells an existing object's owner and mode when they are not what this
// process would have made.
void DescribeOwner(SharedMemoryHandle& opened, const struct stat& info) {
    const unsigned mode = info.st_mode & 07777;
    if (info.st_uid == geteuid() && mode == 0666) return;
    opened.unusual = true;
    opened.owner = info.st_uid;
    opened.ownerName = UserName(info.st_uid);
    opened.mode = mode;
    opened.refused = geteuid() == 0 && info.st_uid != 0;
}

// An object that could not be opened is looked at by its file: the
// objects live in /dev/shm.
void DescribeOwner(SharedMemoryHandle& opened, const std::string& name) {
    const std::size_t start = name.find_first_not_of('/');
    struct stat info {};
    if (start != std::string::npos && stat(("/dev/shm/" + name.substr(start)).c_str(), &info) == 0) {
        DescribeOwner(opened, info);
        opened.refused = false;
    }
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
                const SharedMemoryHandle failed = Failed(fd);
                shm_unlink(name.c_str());
                return failed;
            }
            return Opened(fd, false);
        }
        if (errno != EEXIST) return Failed(-1);

        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd >= 0) {
            SharedMemoryHandle opened = Opened(fd, true);
            struct stat info {};
            if (fstat(fd, &info) != 0) return Failed(fd);
            DescribeOwner(opened, info);
            if (opened.refused) {
                close(fd);
                opened.handle = -1;
                opened.error = EPERM;
                return opened;
            }
            if (!EnsureSize(fd, size)) {
                const SharedMemoryHandle failed = Failed(fd);
                opened.handle = -1;
                opened.error = failed.error;
            }
            return opened;
        }
        if (errno != ENOENT) {
            SharedMemoryHandle failed = Failed(-1);
            failed.existed = true;
            DescribeOwner(failed, name);
            return failed;
        }
    }
    SharedMemoryHandle unsettled;
    unsettled.error = EAGAIN;
    return unsettled;
}

SharedMemoryHandle OpenSharedMemory(const std::string& name, std::size_t size) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return Failed(-1);
    struct stat st {};
    if (fstat(fd, &st) != 0) return Failed(fd);
    if (static_cast<std::size_t>(st.st_size) < size) {
        close(fd);
        SharedMemoryHandle small = Opened(-1, true);
        small.error = EINVAL;
        return small;
    }
    return Opened(fd, true);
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
