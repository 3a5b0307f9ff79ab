#include "single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::filesystem::path SingleInstanceLockPath(const std::string& programFileName) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        return std::filesystem::path(runtime) / (programFileName + ".lock");
    }
    return "/tmp/" + programFileName + "-" + std::to_string(getuid()) + ".lock";
}

SingleInstance::SingleInstance(const std::string& programFileName)
    : path_(SingleInstanceLockPath(programFileName)) {
    // No link is followed: in /tmp another user could have put one there.
    // Close-on-exec, so that programs started from here do not hold it.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        state_ = errno == EWOULDBLOCK ? TState::AlreadyRunning : TState::Failed;
        close(fd_);
        fd_ = -1;
        return;
    }
    state_ = TState::Owned;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) close(fd_);  // closing the only descriptor ends the lock
}

}  // namespace platform
