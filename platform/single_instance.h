#pragma once
// One running copy per program file (or per name of another kind): a lock
// on a file named after it, held for the life of the owner. A copy that crashes loses
// its lock with its descriptors, so a new copy is never locked out by it.
// On Windows also the global atom of that name, and the search for the
// window "DB SERVER" that tells a live owner of the atom from a stale one.

#include <filesystem>
#include <string>

namespace platform {

class TSingleInstance {
public:
    enum class TState {
        Owned,           // this process runs as the one copy
        AlreadyRunning,  // another process holds the lock
        Failed,          // the lock file could not be opened or locked
    };

    // What the name stands for.
    enum class TGuard {
        ProgramFile,  // the program file: on Windows also the atom and the window search
        Name,         // anything else (a block of the server's): the lock alone
    };

    // Takes the lock of `name`: a program file name without folder, or a
    // name made for the purpose (no '/' or '\\').
    explicit TSingleInstance(const std::string& name, TGuard guard = TGuard::ProgramFile);
    // Gives the lock back; the lock file stays, as a lock file may.
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    TState State() const { return state_; }
    bool Owned() const { return state_ == TState::Owned; }
    const std::filesystem::path& LockPath() const { return path_; }
    // Why the lock was not taken, for a message; empty unless Failed.
    const std::string& Problem() const { return problem_; }

private:
    int fd_ = -1;
    [[maybe_unused]] unsigned atom_ = 0;  // Windows: the global atom this copy added
    TState state_ = TState::Failed;
    std::filesystem::path path_;
    std::string problem_;
};

// $XDG_RUNTIME_DIR/<name>.lock, else /tmp/dbserver-<uid>/<name>.lock, in a
// folder of the user's own (/tmp is shared by every user of the machine);
// the lock is not taken when that folder is another user's or open to others.
std::filesystem::path SingleInstanceLockPath(const std::string& programFileName);

}  // namespace platform
