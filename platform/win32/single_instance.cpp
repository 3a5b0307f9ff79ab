#include "single_instance.h"

#include "win_handles.h"

// A named mutex in the session: the system drops it with the last handle,
// so a copy that crashed locks nobody out. fd_ holds the mutex's handle.

namespace platform {

std::filesystem::path SingleInstanceLockPath(const std::string& programFileName) {
    return "Local\\dbserver-" + programFileName;
}

SingleInstance::SingleInstance(const std::string& programFileName) : path_(SingleInstanceLockPath(programFileName)) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, path_.wstring().c_str());
    if (mutex == nullptr) {
        problem_ = path_.string() + ": " + win32::ErrorText(GetLastError());
        return;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        state_ = TState::AlreadyRunning;
        return;
    }
    fd_ = win32::HandleToInt(mutex);
    state_ = TState::Owned;
}

SingleInstance::~SingleInstance() {
    if (fd_ != -1) CloseHandle(win32::IntToHandle(fd_));
}

}  // namespace platform
