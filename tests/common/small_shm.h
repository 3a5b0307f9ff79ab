#pragma once
// A /dev/shm of a few pages for one child process: its own mount namespace
// with a small tmpfs there, so a test can fill it as any user can fill the
// real one, without touching the machine's. Needs root.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

// Exit code of `step` run in a child whose /dev/shm holds `bytes`; -1 when
// the child could not get one or did not end by itself.
inline int WithSmallShm(std::size_t bytes, const std::function<int()>& step) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            _exit(255);
        _exit(step());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// Fills /dev/shm with the file `name` until no byte is left: 0 when full.
inline int FillShm(const std::string& name) {
    const int fd = open(("/dev/shm/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return 1;
    static const char page[4096] = {};
    int error = 0;
    for (;;) {
        if (write(fd, page, sizeof page) < 0) {
            error = errno;
            break;
        }
    }
    // The last bytes of a page.
    while (write(fd, page, 1) == 1) {
    }
    close(fd);
    return error == ENOSPC ? 0 : 2;
}
