#include "syscall_count.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

bool Traced() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::atol(line.c_str() + 10) != 0;
    }
    return false;
}

// The "calls" column of the total line of strace -c; -1 when there is none.
long TotalCalls(const std::string& path) {
    std::ifstream summary(path);
    std::string line;
    long calls = -1;
    while (std::getline(summary, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.size() >= 5 && words.back() == "total") calls = std::atol(words[3].c_str());
    }
    return calls;
}

// The calls of `body` and of the attaching and detaching around it.
long CountWithOverhead(const std::function<void()>& body) {
    char path[] = "/tmp/krs-bench-strace-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) return -1;
    close(file);
    const std::string tid = std::to_string(gettid());
    std::vector<const char*> argv = {"strace", "-c", "-q", "-o", path, "-p", tid.c_str(), nullptr};
    // Where only ancestors may trace, this thread lets its tracer in.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const pid_t tracer = fork();
    if (tracer == 0) {
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    long calls = -1;
    if (tracer > 0) {
        bool attached = false;
        for (int wait = 0; wait < 5000 && !attached; ++wait) {
            int status = 0;
            if (waitpid(tracer, &status, WNOHANG) == tracer) break;  // strace ended: none at hand
            attached = Traced();
            if (!attached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (attached) body();
        kill(tracer, SIGINT);
        int status = 0;
        waitpid(tracer, &status, 0);
        if (attached) calls = TotalCalls(path);
    }
    unlink(path);
    return calls;
}

}  // namespace

long CountSystemCalls(const std::function<void()>& body) {
    const long overhead = CountWithOverhead([] {});
    const long calls = CountWithOverhead(body);
    if (overhead < 0 || calls < 0) return -1;
    return calls > overhead ? calls - overhead : 0;
}

}  // namespace bench
