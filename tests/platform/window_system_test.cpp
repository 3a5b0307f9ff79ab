#include <gtest/gtest.h>

#include <map>

#include "window_system.h"

namespace {

using platform::ChooseWindowSystem;
using platform::DisplayFound;
using platform::TWindowSystemChoice;

struct TChoiceCase {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::vector<std::string> platforms;
    std::string xDisplay;
    std::string waylandSocket;
};

TEST(ChooseWindowSystem, FollowsTheToolkitsOrder) {
    const TChoiceCase cases[] = {
        {"nothing set: X, with no display named", {"p"}, {}, {"xcb"}, "", ""},
        {"an X session", {"p"}, {{"DISPLAY", ":0"}}, {"xcb"}, ":0", ""},
        {"a Wayland session also runs X clients",
         {"p"},
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
         {"wayland", "xcb"},
         ":1",
         "/run/user/7/wayland-1"},
        {"a Wayland session type with the default socket",
         {"p"},
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
         {"wayland", "xcb"},
         "",
         "/run/user/7/wayland-0"},
        {"an absolute Wayland socket needs no runtime folder",
         {"p"},
         {{"WAYLAND_DISPLAY", "/tmp/w"}},
         {"wayland", "xcb"},
         "",
         "/tmp/w"},
        {"a relative Wayland socket without a runtime folder",
         {"p"},
         {{"WAYLAND_DISPLAY", "w"}},
         {"wayland", "xcb"},
         "",
         ""},
        {"the variable names the platform",
         {"p"},
         {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":0"}},
         {"offscreen"},
         ":0",
         ""},
        {"a list, options stripped",
         {"p"},
         {{"QT_QPA_PLATFORM", "wayland;xcb:x=1;;vnc:size=8x6"}},
         {"wayland", "xcb", "vnc"},
         "",
         ""},
        {"an empty variable counts as unset", {"p"}, {{"QT_QPA_PLATFORM", ""}}, {"xcb"}, "", ""},
        {"the command line over the variable",
         {"p", "-platform", "minimal"},
         {{"QT_QPA_PLATFORM", "xcb"}},
         {"minimal"},
         "",
         ""},
        {"two dashes as one", {"p", "--platform", "xcb", "--display", ":3"}, {{"DISPLAY", ":0"}}, {"xcb"}, ":3", ""},
        {"-display over DISPLAY", {"p", "-display", ":4"}, {{"DISPLAY", ":0"}}, {"xcb"}, ":4", ""},
        {"a last -platform without its value is no choice",
         {"p", "-platform"},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         {"offscreen"},
         "",
         ""},
        {"the program's own name is no argument", {"-platform", "minimal"}, {}, {"xcb"}, "", ""},
    };
    for (const TChoiceCase& c : cases) {
        const auto lookup = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        const TWindowSystemChoice choice = ChooseWindowSystem(c.args, lookup);
        EXPECT_EQ(choice.platforms, c.platforms) << c.what;
        EXPECT_EQ(choice.xDisplay, c.xDisplay) << c.what;
        EXPECT_EQ(choice.waylandSocket, c.waylandSocket) << c.what;
    }
}

TEST(DisplayFound, OnlyPlatformsWithADisplayServerCanMissIt) {
    // No server listens on a socket in a folder that does not exist, nor
    // on an X display of that path.
    const std::string missing = "/nonexistent-dbserver-test/socket";
    EXPECT_FALSE(DisplayFound({{"xcb"}, missing, missing}));
    EXPECT_FALSE(DisplayFound({{"wayland", "xcb"}, missing, missing}));
    EXPECT_FALSE(DisplayFound({{"xcb"}, "", ""}));
    EXPECT_TRUE(DisplayFound({{"wayland", "xcb"}, missing, missing, true}));
    // A platform that needs no display server, first or as a fallback.
    EXPECT_TRUE(DisplayFound({{"offscreen"}, "", ""}));
    EXPECT_TRUE(DisplayFound({{"xcb", "minimal"}, missing, missing}));
}

}  // namespace
