#pragma once
// Whether the shared memory guard can work here at all: it needs a bus
// error to name the address of the access that failed.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <string>

namespace bus_error_probe {

inline sigjmp_buf gProbeReturn;
inline void* volatile gProbeFault = nullptr;

inline void RecordBusError(int, siginfo_t* info, void*) {
    gProbeFault = info->si_addr;
    siglongjmp(gProbeReturn, 1);
}

}  // namespace bus_error_probe

// Whether a bus error here names the address of the access that failed,
// which the guard needs to know the mapping. qemu-arm names one a page
// off; a real system names the address itself. Asked in a child process,
// whose bus error may end it: then nothing is known, and the tests run.
inline std::string WhyBusErrorsMissTheirAddress() {
    using namespace bus_error_probe;
    const pid_t child = fork();
    if (child == 0) {
        const std::string name = "/dbserver-test-probe-" + std::to_string(getpid());
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        shm_unlink(name.c_str());
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(page)) != 0) _exit(2);
        void* map = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(2);
        struct sigaction record {};
        record.sa_sigaction = RecordBusError;
        record.sa_flags = SA_SIGINFO;
        sigemptyset(&record.sa_mask);
        sigaction(SIGBUS, &record, nullptr);
        volatile unsigned char* access = static_cast<unsigned char*>(map) + 100;
        if (sigsetjmp(gProbeReturn, 1) == 0) *access = 1;
        _exit(gProbeFault == access ? 0 : 3);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 3) return {};
    return "a bus error here names another address than the access that failed (qemu-arm does), so no handler "
           "can tell which mapping it hit";
}
