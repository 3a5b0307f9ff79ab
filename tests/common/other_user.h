#pragma once
// What another local user of the machine can do to the block, done in a
// forked child that has become that user. Needs root.

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

inline constexpr uid_t kNobody = 65534;

// Exit code of `step` run as `uid`; -1 when the child could not become that
// user or did not end by itself.
inline int AsOtherUser(const std::function<int()>& step, uid_t uid = kNobody) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0 || geteuid() != uid) _exit(255);
        _exit(step());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// Another user shrinks or grows the block `name` to `size` bytes, as its
// mode lets everyone do: 0 when done.
inline int ResizeAsOtherUser(const std::string& name, off_t size) {
    return AsOtherUser([&] {
        const int fd = shm_open(name.c_str(), O_RDWR, 0);
        return fd >= 0 && ftruncate(fd, size) == 0 ? 0 : 1;
    });
}

// The size of the block `name`; -1 when it is not there.
inline off_t BlockSize(const std::string& name) {
    struct stat info {};
    return stat(("/dev/shm" + name).c_str(), &info) == 0 ? info.st_size : -1;
}
