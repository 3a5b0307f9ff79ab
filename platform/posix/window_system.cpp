#include "window_system.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr const char* kX = "xcb";

bool NeedsX(const std::string& platform) { return platform == kX; }
bool NeedsWayland(const std::string& platform) { return platform.starts_with("wayland"); }

// "wayland;xcb:option=1" -> {"wayland", "xcb"}.
std::vector<std::string> PlatformList(const std::string& text) {
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find(';', from);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(from, end - from);
        std::string name = entry.substr(0, entry.find(':'));
        if (!name.empty()) names.push_back(std::move(name));
        from = end + 1;
    }
    return names;
}

// The Wayland client library's rule: an absolute name is the path, any
// other lies in the runtime folder; "wayland-0" when none is named.
std::string WaylandSocket(const TEnvironmentLookup& environment) {
    const std::string name = environment("WAYLAND_DISPLAY").value_or("wayland-0");
    if (name.starts_with('/')) return name;
    const auto runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty()) return {};
    return *runtime + "/" + name;
}

// libxcb is what the toolkit's X platform connects with; it is looked up
// at run time, so a program without it still starts on other platforms.
bool XAnswers(const std::string& display) {
    if (display.empty()) return false;
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    using TConnect = void* (*)(const char*, int*);
    using THasError = int (*)(void*);
    using TDisconnect = void (*)(void*);
    const auto connect = reinterpret_cast<TConnect>(dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<THasError>(dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<TDisconnect>(dlsym(library, "xcb_disconnect"));
    bool answers = false;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        // A failed connection is an object too, in an error state.
        void* connection = connect(display.c_str(), nullptr);
        answers = connection != nullptr && hasError(connection) == 0;
        if (connection != nullptr) disconnect(connection);
    }
    dlclose(library);
    return answers;
}

bool WaylandAnswers(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

}  // namespace

TWindowSystemChoice ChooseWindowSystem(std::span<const std::string> args, const TEnvironmentLookup& environment) {
    std::optional<std::string> platformArg;
    std::optional<std::string> displayArg;
    // The program's name first; "--platform" is read as "-platform".
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg.starts_with("--")) arg.erase(0, 1);
        if (i + 1 >= args.size()) break;
        if (arg == "-platform") {
            platformArg = args[++i];
        } else if (arg == "-display") {
            displayArg = args[++i];
        }
    }

    TWindowSystemChoice choice;
    const auto fromEnvironment = environment("QT_QPA_PLATFORM");
    if (platformArg) {
        choice.platforms = PlatformList(*platformArg);
    } else if (fromEnvironment && !fromEnvironment->empty()) {
        choice.platforms = PlatformList(*fromEnvironment);
    } else {
        if (environment("WAYLAND_DISPLAY") || environment("XDG_SESSION_TYPE") == "wayland")
            choice.platforms.emplace_back("wayland");
        choice.platforms.emplace_back(kX);
    }
    choice.xDisplay = displayArg ? *displayArg : environment("DISPLAY").value_or("");
    choice.waylandSocket = WaylandSocket(environment);
    choice.waylandSocketGiven = environment("WAYLAND_SOCKET").has_value();
    return choice;
}

bool DisplayFound(const TWindowSystemChoice& choice) {
    for (const std::string& platform : choice.platforms) {
        if (NeedsX(platform)) {
            if (XAnswers(choice.xDisplay)) return true;
        } else if (NeedsWayland(platform)) {
            if (choice.waylandSocketGiven || WaylandAnswers(choice.waylandSocket)) return true;
        } else {
            return true;
        }
    }
    return false;
}

bool DisplayFound(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const auto environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    return DisplayFound(ChooseWindowSystem(args, environment));
}

}  // namespace platform
