#include "signals.h"

#include <algorithm>
#include <atomic>

#include "win_handles.h"

// Console control events stand in for the signals: Ctrl+C, Ctrl+Break and
// the console's close (CTRL_C_EVENT, ... CTRL_CLOSE_EVENT), the user's
// logoff and the system's shutdown set an event that the main loop waits
// for. The handler then returns TRUE for Ctrl+C and Ctrl+Break; for close,
// logoff and shutdown the system ends the process once the handler returns,
// so it waits there for the main loop to finish its shutdown.

namespace platform {

namespace {

HANDLE arrived = nullptr;   // set when an event waits
HANDLE finished = nullptr;  // set when the owner is gone
std::atomic<int> pending{0};

// The numbers the POSIX layer reports, so that callers read them alike.
constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;
constexpr int kSigHup = 1;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        signal = kSigInt;
        break;
    case CTRL_CLOSE_EVENT:
        signal = kSigHup;
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signal = kSigTerm;
        break;
    default:
        return FALSE;
    }
    pending.store(signal);
    SetEvent(arrived);
    if (signal != kSigInt) WaitForSingleObject(finished, 20000);
    return TRUE;
}

}  // namespace

TTerminationSignals::TTerminationSignals() {
    if (arrived == nullptr) arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (finished == nullptr) finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (arrived == nullptr || finished == nullptr) return;
    ResetEvent(finished);
    if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) return;
    fd_ = win32::HandleToInt(arrived);
}

TTerminationSignals::~TTerminationSignals() {
    // The handler stays: an event during the last steps of a shutdown is
    // taken by it, not by the system's default of ending the process.
    if (finished != nullptr) SetEvent(finished);
    fd_ = -1;
}

int TTerminationSignals::Take() {
    if (fd_ == -1) return 0;
    const int signal = pending.exchange(0);
    if (signal != 0) ResetEvent(arrived);
    return signal;
}

// Writes to a closed pipe fail with an error on Windows already.
void IgnoreBrokenPipe() {}

std::vector<bool> WaitReadable(std::span<const int> descriptors, std::optional<std::chrono::milliseconds> timeout) {
    std::vector<bool> readable(descriptors.size(), false);
    std::vector<HANDLE> handles;
    for (const int descriptor : descriptors) handles.push_back(win32::IntToHandle(descriptor));
    const DWORD wait = timeout ? static_cast<DWORD>(std::max<long long>(0, timeout->count())) : INFINITE;
    if (handles.empty()) {
        Sleep(wait);
        return readable;
    }
    if (WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait) == WAIT_FAILED)
        return readable;
    // Every handle that is set, not only the first one.
    for (std::size_t i = 0; i < handles.size(); ++i) readable[i] = WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0;
    return readable;
}

const char* TerminationEventsText() { return "Ctrl+C, Ctrl+Break, closing the console, logoff or shutdown"; }

}  // namespace platform
