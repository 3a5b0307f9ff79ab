#pragma once
// A program of the build run as a process by a test (under the emulator of a
// cross build), or a tool of this machine: its arguments, an environment
// changed from the test's own, its standard output and error in files,
// killed at the end if it still runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/program_command.h"
#include "common/temp_dir.h"

extern char** environ;

// Waits for `done`, giving up after a deadline meant for a loaded machine.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct TProcessOptions {
    // Variables to set; an empty optional removes the variable.
    std::map<std::string, std::optional<std::string>> environment;
    // Where standard output and error go; empty: the test's own.
    std::filesystem::path out;
    std::filesystem::path err;
    // A tool of this machine (cmake, Xvfb), never run under the emulator.
    bool hostTool = false;
};

class TProcess {
public:
    TProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
             const TProcessOptions& options = {})
        : out_(options.out), err_(options.err) {
        std::vector<std::string> all =
            options.hostTool ? std::vector<std::string>{program.string()} : ProgramCommand(program.string(), {});
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);

        std::vector<std::string> variables;
        for (char** at = environ; *at != nullptr; ++at) {
            const std::string variable = *at;
            if (!options.environment.contains(variable.substr(0, variable.find('=')))) variables.push_back(variable);
        }
        for (const auto& [name, value] : options.environment)
            if (value) variables.push_back(name + "=" + *value);
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);

        // Emptied here first: under qemu-user posix_spawn returns before the
        // child has opened them, and what an earlier run left there must not
        // be read as this one's.
        for (const auto& file : {out_, err_}) {
            const int fd = file.empty() ? -1 : open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) close(fd);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int mode = O_WRONLY | O_CREAT | O_TRUNC;
        if (!out_.empty()) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), mode, 0600);
        if (!err_.empty()) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), mode, 0600);
        if (posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TProcess() {
        if (Running()) {
            kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
    }
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() {
        if (pid_ <= 0 || ended_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = status;
        }
        return !ended_;
    }
    // The wait status once it has ended; nullopt when it did not in time.
    std::optional<int> Wait(std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        if (!WaitFor([&] { return !Running(); }, deadline)) return std::nullopt;
        if (pid_ <= 0) return std::nullopt;
        return status_;
    }
    // The exit code once it has ended by itself; -1 when it did not in time
    // or was ended by a signal.
    int ExitCode(std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        const auto status = Wait(deadline);
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// The lines of `text`, without their LF.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return lines;
}
