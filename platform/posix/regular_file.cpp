#include "regular_file.h"

#include "owner_check.h"
#include "owner_check_stat.h"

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

std::string TooLargeText(std::uintmax_t maxBytes, std::uintmax_t size) {
    return "larger than " + std::to_string(maxBytes >> 20) + " MB (" + std::to_string(size) + " bytes)";
}

TFileText ReadRegularFile(const std::filesystem::path& path, const TReadRules& rules) {
    // The folders by name; the file itself below, as it was opened.
    if (rules.onlyOwnersFile) {
        if (std::string reason = FileOthersCanChange(path); !reason.empty()) return {{}, std::move(reason)};
    }
    // O_NONBLOCK: a FIFO without a writer would otherwise hold the open.
    const TDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) return Failure(errno);
    struct stat st {};
    if (fstat(file.Get(), &st) != 0) return Failure(errno);
    if (!S_ISREG(st.st_mode)) return {{}, "not a regular file"};
    if (rules.onlyOwnersFile) {
        if (std::string reason = OthersCanChange(st); !reason.empty()) return {{}, std::move(reason)};
    }
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > rules.maxBytes) return {{}, TooLargeText(rules.maxBytes, size)};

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
        // It grew while it was read.
        if (result.text.size() > rules.maxBytes) return {{}, TooLargeText(rules.maxBytes, result.text.size())};
    }
}

}  // namespace platform
