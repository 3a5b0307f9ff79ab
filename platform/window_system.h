#pragma once
// Whether the window toolkit (Qt) will find a display, asked before it is
// started: when none of the window systems it tries can start, Qt aborts
// the process with a message about reinstalling it. A Windows session
// always has its desktop: there DisplayFound(argc, argv) alone is built,
// and it says yes.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// What the toolkit will try, read from its command line and environment.
struct TWindowSystemChoice {
    // Platform plugin names in the order tried, options stripped ("xcb",
    // "wayland", "offscreen", ...).
    std::vector<std::string> platforms;
    // The X display to connect to; empty: none named.
    std::string xDisplay;
    // The Wayland socket's path; empty: none can be formed.
    std::string waylandSocket;
    // A compositor that started the program handed it a connected socket
    // (WAYLAND_SOCKET).
    bool waylandSocketGiven = false;
};

using TEnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The toolkit's own order: its -platform argument, else QT_QPA_PLATFORM,
// else Wayland (WAYLAND_DISPLAY set or a Wayland session) before X
// (DISPLAY set), X when nothing else is named. -display names the X
// display over DISPLAY.
TWindowSystemChoice ChooseWindowSystem(std::span<const std::string> args, const TEnvironmentLookup& environment);

// False only when every platform of `choice` needs a display server (X or
// Wayland) and none of them answers; the others (offscreen, minimal, a
// frame buffer) need none and count as found.
bool DisplayFound(const TWindowSystemChoice& choice);

// The two above for this process's command line and environment.
bool DisplayFound(int argc, char** argv);

}  // namespace platform
