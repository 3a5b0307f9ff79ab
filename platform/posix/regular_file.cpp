#include "regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

TFileText Failure(int error) { return {{}, std::strerror(error)}; }

}  // namespace

TFileText ReadRegularFile(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO without a writer would otherwise hold the open.
    const TDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) return Failure(errno);
    struct stat st {};
    if (fstat(file.Get(), &st) != 0) return Failure(errno);
    if (!S_ISREG(st.st_mode)) return {{}, "not a regular file"};

    TFileText result;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(file.Get(), buffer, sizeof buffer);
        if (count == 0) return result;
        if (count < 0) {
            if (errno == EINTR) continue;
            return Failure(errno);
        }
        result.text.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace platform
