// The single-instance guard under the Windows API: the global atom named
// after the program file, the "DB SERVER" window that shows its owner
// still runs, and the session mutex.

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "single_instance.h"
#include "timer_resolution.h"

namespace {

std::string UniqueProgram(const char* what) {
    return std::string("dbserver-test-") + what + "-" + std::to_string(GetCurrentProcessId()) + ".exe";
}

bool AtomThere(const std::string& name) { return GlobalFindAtomA(name.c_str()) != 0; }

// A top-level window with the given caption, as a running copy shows.
class TCaptionedWindow {
public:
    explicit TCaptionedWindow(const wchar_t* caption)
        : hwnd_(CreateWindowExW(0, L"STATIC", caption, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)) {}
    ~TCaptionedWindow() {
        if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    }
    bool Made() const { return hwnd_ != nullptr; }

private:
    HWND hwnd_;
};

TEST(Win32SingleInstance, TheOneCopyHoldsTheAtomUntilItEnds) {
    const std::string program = UniqueProgram("owner");
    {
        const platform::TSingleInstance first(program);
        ASSERT_EQ(first.State(), platform::TSingleInstance::TState::Owned) << first.Problem();
        EXPECT_TRUE(AtomThere(program));
        const platform::TSingleInstance second(program);
        EXPECT_EQ(second.State(), platform::TSingleInstance::TState::AlreadyRunning);
        // Another program file's name is another guard.
        const platform::TSingleInstance other(UniqueProgram("other"));
        EXPECT_EQ(other.State(), platform::TSingleInstance::TState::Owned);
    }
    EXPECT_FALSE(AtomThere(program));
}

TEST(Win32SingleInstance, AnAtomLeftByACrashedCopyIsReplaced) {
    const std::string program = UniqueProgram("stale");
    const ATOM stale = GlobalAddAtomA(program.c_str());
    ASSERT_NE(stale, 0);
    {
        const platform::TSingleInstance guard(program);
        EXPECT_EQ(guard.State(), platform::TSingleInstance::TState::Owned) << guard.Problem();
        EXPECT_TRUE(AtomThere(program));
    }
    // Deleted and added once more, then deleted at the end: gone.
    EXPECT_FALSE(AtomThere(program));
}

TEST(Win32SingleInstance, AnAtomWithTheServersWindowMeansACopyRuns) {
    const std::string program = UniqueProgram("window");
    const ATOM held = GlobalAddAtomA(program.c_str());
    ASSERT_NE(held, 0);
    {
        const TCaptionedWindow window(L"DB SERVER");
        ASSERT_TRUE(window.Made());
        const platform::TSingleInstance guard(program);
        EXPECT_EQ(guard.State(), platform::TSingleInstance::TState::AlreadyRunning);
    }
    // The running copy's atom is left to it.
    EXPECT_TRUE(AtomThere(program));
    GlobalDeleteAtom(held);
}

TEST(Win32TimerResolution, OneMillisecondIsGranted) {
    const platform::TimerResolution resolution;
    EXPECT_TRUE(resolution.Raised());
}

}  // namespace
