#include "single_instance.h"

#include "win_handles.h"

// The guard as Windows programs of this kind make it: a global atom named
// after the program file, and a top-level window captioned "DB SERVER" that
// shows the atom's owner still runs (an atom outlives a copy that crashed,
// so an atom without that window is stale and replaced). A named mutex of
// the session comes first: it is there from the first instant of a copy and
// gone with its last handle, so two copies started together, or a copy
// without a window (--headless), are told apart too. fd_ holds the mutex.

namespace platform {

namespace {

constexpr const wchar_t* kWindowCaption = L"DB SERVER";

}  // namespace

std::filesystem::path SingleInstanceLockPath(const std::string& programFileName) {
    return "Local\\dbserver-" + programFileName;
}

TSingleInstance::TSingleInstance(const std::string& name, TGuard guard) : path_(SingleInstanceLockPath(name)) {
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

    // The atom and the window search tell copies of one program file apart;
    // every server window is captioned "DB SERVER", so for any other name
    // they would find the first server's window. The mutex alone does it.
    if (guard == TGuard::Name) {
        state_ = TState::Owned;
        return;
    }

    const std::wstring atomName = win32::Wide(name);
    if (const ATOM existing = GlobalFindAtomW(atomName.c_str()); existing != 0) {
        if (FindWindowW(nullptr, kWindowCaption) != nullptr) {
            state_ = TState::AlreadyRunning;
            return;
        }
        GlobalDeleteAtom(existing);
    }
    atom_ = GlobalAddAtomW(atomName.c_str());
    if (atom_ == 0) {
        problem_ = "no global atom " + name + ": " + win32::ErrorText(GetLastError());
        return;
    }
    state_ = TState::Owned;
}

TSingleInstance::~TSingleInstance() {
    if (atom_ != 0) GlobalDeleteAtom(static_cast<ATOM>(atom_));
    if (fd_ != -1) CloseHandle(win32::IntToHandle(fd_));
}

}  // namespace platform
