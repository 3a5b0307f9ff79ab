#include "single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "private_folder.h"
#include "user_folders.h"

namespace platform {

std::filesystem::path SingleInstanceLockPath(const std::string& programFileName) {
    if (const auto runtime = UserRuntimeFolder(); !runtime.empty()) return runtime / (programFileName + ".lock");
    return std::filesystem::path("/tmp/dbserver-" + std::to_string(getuid())) / (programFileName + ".lock");
}

// The same lock for either guard: a file's lock tells a live owner by itself.
TSingleInstance::TSingleInstance(const std::string& name, TGuard) : path_(SingleInstanceLockPath(name)) {
    const auto fail = [this](const std::string& why) {
        problem_ = "cannot take the lock " + path_.string() + ": " + why;
    };
    // In /tmp another user could have made the folder first and hold a lock
    // in it that would keep every copy from starting.
    if (UserRuntimeFolder().empty()) {
        if (auto problem = EnsurePrivateFolder(path_.parent_path()); !problem.empty()) {
            fail(problem);
            return;
        }
    }
    // No link is followed: the lock is this file or none.
    // Close-on-exec, so that programs started from here do not hold it.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        fail(std::strerror(errno));
        return;
    }
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            state_ = TState::AlreadyRunning;
        } else {
            fail(std::strerror(errno));
        }
        close(fd_);
        fd_ = -1;
        return;
    }
    state_ = TState::Owned;
}

TSingleInstance::~TSingleInstance() {
    if (fd_ >= 0) close(fd_);  // closing the only descriptor ends the lock
}

}  // namespace platform
