#include "startup_watch.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "win_handles.h"

namespace platform {

TStartupWatch::TStartupWatch(const TTerminationSignals& termination, std::string_view program,
                             std::chrono::milliseconds grace)
    : signals_(termination.Descriptor()), grace_(grace), program_(program) {
    if (signals_ == -1) return;
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop == nullptr) return;
    stop_ = win32::HandleToInt(stop);
    try {
        thread_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        CloseHandle(stop);
        stop_ = -1;
    }
}

TStartupWatch::~TStartupWatch() { End(); }

void TStartupWatch::End() {
    if (stop_ == -1) return;
    SetEvent(win32::IntToHandle(stop_));
    thread_.join();
    CloseHandle(win32::IntToHandle(stop_));
    stop_ = -1;
}

void TStartupWatch::Watch() const {
    // Waiting leaves the event set: the main loop still takes it.
    const HANDLE both[2] = {win32::IntToHandle(signals_), win32::IntToHandle(stop_)};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) return;
    if (WaitForSingleObject(both[1], static_cast<DWORD>(grace_.count())) == WAIT_OBJECT_0) return;
    std::fprintf(stderr, "%s: a termination event during start-up; ending without shutdown\n", program_.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace platform
