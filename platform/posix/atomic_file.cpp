#include "atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Close() {
        if (fd_ < 0) return true;
        const bool ok = close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The temporary file must live in the target's folder: rename is atomic
// only within one file system. Drawn afresh each time: a generator kept per
// thread takes kilobytes of thread-local storage, which a library that is
// loaded later (the window's) may not get.
std::filesystem::path TemporaryName(const std::filesystem::path& target) {
    std::random_device random;
    const unsigned long long value = (static_cast<unsigned long long>(random()) << 32) | random();
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", value);
    std::filesystem::path name = target;
    name += std::string(".tmp") + suffix;
    return name;
}

}  // namespace

bool ReplaceFileContents(const std::filesystem::path& path, std::string_view contents, TLinkTargets links) {
    std::error_code error;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, error)) {
        target = std::filesystem::weakly_canonical(path, error);
        if (error) return false;
        if (links == TLinkTargets::SameFolder) {
            const auto folder = std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : ".", error);
            if (error || target.parent_path() != folder) return false;
        }
    }

    struct stat old {};
    const bool existed = stat(target.c_str(), &old) == 0;

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = TemporaryName(target);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    TFileDescriptor file(fd);

    bool ok = WriteAll(file.Get(), contents);
    if (ok && existed) ok = fchmod(file.Get(), old.st_mode & 07777) == 0;
    ok = ok && fsync(file.Get()) == 0;
    ok = file.Close() && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }

    // The rename itself is durable only once the folder is flushed.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    TFileDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0) fsync(directory.Get());
    return true;
}

}  // namespace platform
