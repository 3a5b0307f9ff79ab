// The two window programs, dbserver and RosterPad, as processes: what they
// do without a display. Each dbserver runs from a folder of its own with its
// settings there, a private block name and a private runtime folder.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "../core/block_names.h"
#include "program_process.h"
#include "virtual_ports.h"

namespace {

using namespace std::chrono_literals;

struct TWindowProgram {
    const char* name;
    std::filesystem::path file;
    std::string noDisplay;
};

const TWindowProgram kPrograms[] = {
    {"dbserver", DBSERVER_PROGRAM, "dbserver: no display; use --headless\n"},
    {"RosterPad", ROSTERPAD_PROGRAM, "RosterPad: no display\n"},
};

// An X display number no server listens on.
std::string FreeDisplay() {
    for (int n = 90 + getpid() % 500;; ++n) {
        const std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) && !std::filesystem::exists("/tmp/.X" + number + "-lock"))
            return ":" + number;
    }
}

// True while `pid` has the toolkit's platform plugin `plugin` loaded: it
// has got past the choice of its window system.
bool LoadedPlugin(pid_t pid, const std::string& plugin) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(plugin) != std::string::npos) return true;
    return false;
}

// Each run of a program with a fresh folder as its current directory and
// program folder; dbserver with a private block and no target to load.
class TProgramRun {
public:
    TProgramRun(const TWindowProgram& program, const std::vector<std::string>& args,
                std::map<std::string, std::optional<std::string>> environment) {
        const auto file = folder_ / program.file.filename().string();
        std::filesystem::copy_file(program.file, file);
        WriteFile(folder_ / "Dbserver.ini", "[TARGET]\nINDEX=-1\n");
        std::vector<std::string> all = args;
        if (std::string(program.name) == "dbserver") all.insert(all.end(), {"--block-name", block_.name});
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder_.Path());
        process_ = std::make_unique<TProcess>(file, all,
                                              TProcessOptions{std::move(environment), folder_ / "out", folder_ / "err"});
        std::filesystem::current_path(previous);
    }

    TProcess& Process() { return *process_; }

private:
    TPrivateRuntimeDir runtime_;
    TBlockNameGuard block_;
    TTempDir folder_;
    std::unique_ptr<TProcess> process_;
};

TEST(WindowPrograms, WithoutADisplaySayOneLineAndEndWithOne) {
    const std::optional<std::string> unset;
    const std::string nowhere = FreeDisplay();
    struct TCase {
        const char* what;
        std::map<std::string, std::optional<std::string>> environment;
        std::vector<std::string> args;
    };
    const TCase cases[] = {
        {"no display at all", {{"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"QT_QPA_PLATFORM", unset}}, {}},
        {"a display nobody serves", {{"DISPLAY", nowhere}, {"WAYLAND_DISPLAY", unset}, {"QT_QPA_PLATFORM", unset}}, {}},
        {"X asked for by name", {{"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"QT_QPA_PLATFORM", "xcb"}}, {}},
        {"X asked for on the command line",
         {{"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"QT_QPA_PLATFORM", "offscreen"}},
         {"-platform", "xcb"}},
        {"a display named on the command line that nobody serves",
         {{"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"QT_QPA_PLATFORM", unset}},
         {"-display", nowhere}},
        {"a Wayland socket that is not there, then X",
         {{"DISPLAY", unset}, {"WAYLAND_DISPLAY", "wayland-nowhere"}, {"QT_QPA_PLATFORM", unset}},
         {}},
    };
    for (const TWindowProgram& program : kPrograms) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.what);
            TProgramRun run(program, c.args, c.environment);
            EXPECT_EQ(run.Process().ExitCode(), 1);
            EXPECT_EQ(run.Process().Err(), program.noDisplay);
        }
    }
}

TEST(WindowPrograms, PlatformsWithoutADisplayStillStart) {
    const std::optional<std::string> unset;
    for (const TWindowProgram& program : kPrograms) {
        for (const char* platform : {"offscreen", "minimal"}) {
            SCOPED_TRACE(std::string(program.name) + " on " + platform);
            TProgramRun run(program, {},
                            {{"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"QT_QPA_PLATFORM", platform}});
            const std::string plugin = std::string("libq") + platform + ".so";
            EXPECT_TRUE(WaitFor([&] { return LoadedPlugin(run.Process().Pid(), plugin) || !run.Process().Running(); }));
            EXPECT_TRUE(run.Process().Running()) << run.Process().Err();
        }
    }
}

}  // namespace
