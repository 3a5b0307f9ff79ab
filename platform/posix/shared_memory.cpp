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

TSharedMemoryHandle Failed(int fd) {
    TSharedMemoryHandle failed;
    failed.error = errno;
    if (fd >= 0) close(fd);
    return failed;
}

TSharedMemoryHandle Opened(int fd, bool existed) {
    TSharedMemoryHandle opened;
    opened.handle = fd;
    opened.existed = existed;
    return opened;
}

// An object made by another program may be smaller than the block, and
// one made while /dev/shm was full has holes that a later access would find
// without memory. Allocating every page now keeps that from ever happening.
bool EnsureSizeAndMemory(int fd, std::size_t size, TSharedMemoryHandle& result) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (static_cast<std::size_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
    const int error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error == 0) return true;
    if (error == ENOSPC) {
        const auto allocated = static_cast<std::size_t>(st.st_blocks) * 512;
        result.unallocated = allocated < size ? size - allocated : size;
    }
    errno = error;
    return false;
}

// The object's file: the objects live in /dev/shm.
std::string FileOf(const std::string& name) {
    const std::size_t start = name.find_first_not_of('/');
    return start == std::string::npos ? std::string() : "/dev/shm/" + name.substr(start);
}

// The part of the rule that clients apply too.
SharedMemoryRefusal RefusalOfFile(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return SharedMemoryRefusal::NotRegular;
    if (info.st_nlink != 1) return SharedMemoryRefusal::Linked;
    return SharedMemoryRefusal::None;
}

// Sets the refusal and gives the descriptor back when there is one.
bool Refused(TSharedMemoryHandle& opened, SharedMemoryRefusal refusal, const struct stat& info) {
    if (refusal == SharedMemoryRefusal::None) return false;
    close(opened.handle);
    opened.handle = -1;
    opened.error = EPERM;
    opened.refusal = refusal;
    opened.links = static_cast<unsigned>(info.st_nlink);
    return true;
}

std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr || entry.pw_name == nullptr)
        return {};
    return entry.pw_name;
}

// Tells an existing object's owner and mode when they are not what this
// process would have made.
void DescribeOwner(TSharedMemoryHandle& opened, const struct stat& info, unsigned expectedMode) {
    const unsigned mode = info.st_mode & 07777;
    if (info.st_uid == geteuid() && mode == expectedMode) return;
    opened.unusual = true;
    opened.owner = info.st_uid;
    opened.ownerName = UserName(info.st_uid);
    opened.mode = mode;
}

// An object that could not be opened is looked at by its file.
void DescribeOwner(TSharedMemoryHandle& opened, const std::string& name, unsigned expectedMode) {
    const std::string file = FileOf(name);
    struct stat info {};
    if (!file.empty() && lstat(file.c_str(), &info) == 0) DescribeOwner(opened, info, expectedMode);
}

unsigned ModeOf(TSharedMemoryWriters writers) { return writers == TSharedMemoryWriters::Everyone ? 0666 : 0644; }

}  // namespace

TSharedMemoryHandle CreateOrOpenSharedMemory(const std::string& name, std::size_t size, TSharedMemoryWriters writers) {
    const unsigned mode = ModeOf(writers);
    // Another process may create or remove the object between our two
    // attempts; a few rounds settle that race.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            TSharedMemoryHandle made = Opened(fd, false);
            // The umask narrows the mode given to shm_open.
            if (fchmod(fd, mode) != 0 || !EnsureSizeAndMemory(fd, size, made)) {
                TSharedMemoryHandle failed = Failed(fd);
                failed.unallocated = made.unallocated;
                shm_unlink(name.c_str());
                return failed;
            }
            return made;
        }
        if (errno != EEXIST) return Failed(-1);

        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd >= 0) {
            TSharedMemoryHandle opened = Opened(fd, true);
            struct stat info {};
            if (fstat(fd, &info) != 0) return Failed(fd);
            DescribeOwner(opened, info, mode);
            SharedMemoryRefusal refusal = RefusalOfFile(info);
            if (refusal == SharedMemoryRefusal::None && info.st_uid != geteuid())
                refusal = SharedMemoryRefusal::OtherUser;
            if (Refused(opened, refusal, info)) return opened;
            if (!EnsureSizeAndMemory(fd, size, opened)) {
                const TSharedMemoryHandle failed = Failed(fd);
                opened.handle = -1;
                opened.error = failed.error;
            }
            return opened;
        }
        if (errno != ENOENT) {
            TSharedMemoryHandle failed = Failed(-1);
            failed.existed = true;
            DescribeOwner(failed, name, mode);
            return failed;
        }
    }
    TSharedMemoryHandle unsettled;
    unsettled.error = EAGAIN;
    return unsettled;
}

TSharedMemoryHandle OpenSharedMemory(const std::string& name, std::size_t size) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return Failed(-1);
    struct stat st {};
    if (fstat(fd, &st) != 0) return Failed(fd);
    TSharedMemoryHandle opened = Opened(fd, true);
    if (Refused(opened, RefusalOfFile(st), st)) return opened;
    if (static_cast<std::size_t>(st.st_size) < size) {
        close(fd);
        TSharedMemoryHandle small = Opened(-1, true);
        small.error = EINVAL;
        return small;
    }
    return opened;
}

TSharedMemoryCopy ReadSharedMemory(const std::string& name, void* buffer, std::size_t size) {
    TSharedMemoryCopy copy;
    const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        copy.error = errno;
        return copy;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        copy.error = errno;
        close(fd);
        return copy;
    }
    copy.owner = info.st_uid;
    copy.refusal = RefusalOfFile(info);
    if (copy.refusal != SharedMemoryRefusal::None) {
        copy.error = EPERM;
        close(fd);
        return copy;
    }
    // A read of a regular file: an object that shrinks meanwhile only makes
    // the copy shorter, where a mapping would take a bus error.
    auto* at = static_cast<unsigned char*>(buffer);
    while (copy.length < size) {
        const ssize_t got = pread(fd, at + copy.length, size - copy.length, static_cast<off_t>(copy.length));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) copy.error = errno;
        if (got <= 0) break;
        copy.length += static_cast<std::size_t>(got);
    }
    close(fd);
    copy.copied = copy.error == 0;
    return copy;
}

std::optional<unsigned> SharedMemoryOwner(const std::string& name) {
    const std::string file = FileOf(name);
    struct stat info {};
    if (file.empty() || lstat(file.c_str(), &info) != 0) return std::nullopt;
    return static_cast<unsigned>(info.st_uid);
}

bool SharedMemoryStillNamed(int handle, const std::string& name) {
    struct stat held {};
    struct stat named {};
    const std::string file = FileOf(name);
    if (fstat(handle, &held) != 0 || file.empty() || lstat(file.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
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

bool RemoveSharedMemory(const std::string& name) { return shm_unlink(name.c_str()) == 0; }

}  // namespace platform
