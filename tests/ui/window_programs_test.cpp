// The two window programs, dbserver and RosterPad, as processes: what they
// do without a display, and where dbserver's window opens under a real
// window manager (openbox on Xvfb). Each dbserver runs from a folder of its
// own with its settings there, a private block name and a private runtime
// folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>

#include "ini_file.h"
#include "common/program_folder.h"
#include "common/program_process.h"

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
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock"))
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

// Each run of a program in a folder of its own, which is also its current
// directory; dbserver with a private block and no target to load.
class TProgramRun {
public:
    TProgramRun(const TWindowProgram& program, std::vector<std::string> args,
                std::map<std::string, std::optional<std::string>> environment)
        : copy_(program.file) {
        WriteFile(copy_.settings, "[TARGET]\nINDEX=-1\n");
        if (std::string(program.name) == "dbserver") args.insert(args.end(), {"--block-name", copy_.block.name});
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(copy_.folder.Path());
        process_ = std::make_unique<TProcess>(
            copy_.program, args, TProcessOptions{std::move(environment), copy_.folder / "out", copy_.folder / "err"});
        std::filesystem::current_path(previous);
    }

    TProcess& Process() { return *process_; }

private:
    TProgramFolder copy_;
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

// Both read their command line before they look for a display or load
// the window: a wrong one ends with code 2 and its reason (Qt's own options
// are let through), --help and --version need no display, and a folder of
// target files that RosterPad cannot use is a failed run (1) with the reason.
TEST(WindowPrograms, CommandLinesNeedNoDisplay) {
    const std::optional<std::string> unset;
    const std::map<std::string, std::optional<std::string>> noDisplay{
        {"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"QT_QPA_PLATFORM", unset}};
    const TTempDir dir;
    WriteFile(dir / "arm_kondo.xml", "");
    const std::string missing = (dir / "nowhere").string();
    const std::string file = (dir / "arm_kondo.xml").string();
    const std::string more = "Run with --help for more information.\n";
    struct TCase {
        const TWindowProgram& program;
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // contained in standard output
        std::string err;  // all of standard error
    };
    const TWindowProgram& server = kPrograms[0];
    const TWindowProgram& editor = kPrograms[1];
    const TCase cases[] = {
        {server, {"--version"}, 0, "dbserver " DBSERVER_VERSION "\n", ""},
        {server, {"--bogus"}, 2, "", "dbserver: The following argument was not expected: --bogus\n" + more},
        {server,
         {"-platform", "offscreen", "-reverse", "--bogus"},
         2,
         "",
         "dbserver: The following argument was not expected: --bogus\n" + more},
        {editor, {"--help"}, 0, "--dir DIR", ""},
        {editor, {"--version"}, 0, "RosterPad " DBSERVER_VERSION "\n", ""},
        {editor, {"--bogus"}, 2, "", "RosterPad: The following argument was not expected: --bogus\n" + more},
        {editor,
         {"-style", "fusion", "extra"},
         2,
         "",
         "RosterPad: The following argument was not expected: extra\n" + more},
        {editor, {"--dir"}, 2, "", "RosterPad: --dir: 1 required DIR missing\n" + more},
        {editor, {"--dir", missing}, 1, "", "RosterPad: --dir " + missing + ": no such folder\n"},
        {editor, {"--dir", file}, 1, "", "RosterPad: --dir " + file + ": not a folder\n"},
        // A usable folder gets as far as the display.
        {editor, {"--dir", dir.Path().string()}, 1, "", editor.noDisplay},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.program.name) + " " + testing::PrintToString(c.args));
        TProgramRun run(c.program, c.args, noDisplay);
        EXPECT_EQ(run.Process().ExitCode(), c.exitCode);
        EXPECT_NE(run.Process().Out().find(c.out), std::string::npos) << run.Process().Out();
        EXPECT_EQ(run.Process().Err(), c.err);
    }
}

// A program of that name on PATH; empty when there is none.
std::filesystem::path OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const auto file = std::filesystem::path(folder) / name;
        if (access(file.c_str(), X_OK) == 0) return file;
    }
    return {};
}

// An X server of its own, on a display number it picks itself, with openbox
// as its window manager.
class TWindowManagerSession {
public:
    TWindowManagerSession() {
        for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xdotool"}) {
            tools_[tool] = OnPath(tool);
            if (tools_[tool].empty()) missing_ += std::string(missing_.empty() ? "" : ", ") + tool;
        }
        if (!missing_.empty()) return;

        // Xvfb writes its display number to the pipe once it takes clients.
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
        server_ =
            std::make_unique<TProcess>(tools_["Xvfb"],
                                       std::vector<std::string>{"-displayfd", std::to_string(pipeEnds[1]), "-screen",
                                                                "0", "1280x1024x24", "-nolisten", "tcp"},
                                       TProcessOptions{{}, folder_ / "xvfb.out", folder_ / "xvfb.err", true});
        close(pipeEnds[1]);
        std::string number;
        pollfd readable{pipeEnds[0], POLLIN, 0};
        char c = 0;
        while (poll(&readable, 1, 30000) == 1 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipeEnds[0]);
        if (number.empty()) return;
        display_ = ":" + number;

        const auto ready = folder_ / "openbox-ready";
        manager_ = std::make_unique<TProcess>(
            tools_["openbox"], std::vector<std::string>{"--startup", "touch " + ready.string()},
            TProcessOptions{{{"DISPLAY", display_}, {"XDG_CONFIG_HOME", (folder_ / "config").string()}},
                            folder_ / "openbox.out",
                            folder_ / "openbox.err",
                            true});
        if (!WaitFor([&] { return std::filesystem::exists(ready) || !manager_->Running(); }) || !manager_->Running())
            display_.clear();
    }
    ~TWindowManagerSession() {
        for (TProcess* process : {manager_.get(), server_.get()}) {
            if (process == nullptr || !process->Running()) continue;
            kill(process->Pid(), SIGTERM);
            process->Wait(std::chrono::seconds(30));
        }
    }

    // The tools that are not installed; empty when all are.
    const std::string& Missing() const { return missing_; }
    // Empty when the server or the window manager did not start.
    const std::string& Display() const { return display_; }
    std::string ServerErrors() const { return server_ ? server_->Err() : ""; }

    // The environment of a program shown in this session. It has no
    // session bus of its own, and the user's is none of its business:
    // without one named, the D-Bus library would look one up through the X
    // server.
    std::map<std::string, std::optional<std::string>> ProgramEnvironment() const {
        return {{"DISPLAY", display_},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"QT_QPA_PLATFORM", "xcb"},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder_ / "no-session-bus").string()}};
    }

    // The frame of the top-level window of that caption once the window
    // manager has framed it and it is viewable: left, top, width, height.
    std::optional<std::array<int, 4>> Frame(const std::string& caption) {
        TProcess info(tools_["xwininfo"], {"-display", display_, "-name", caption, "-stats", "-wm"},
                      TProcessOptions{{}, folder_ / "xwininfo.out", folder_ / "xwininfo.err", true});
        if (info.ExitCode() != 0) return std::nullopt;
        std::map<std::string, std::string> fields;
        std::istringstream lines(info.Out());
        std::string line;
        while (std::getline(lines, line)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            fields[line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '))] =
                line.substr(colon + 1);
        }
        if (fields["Map State"].find("IsViewable") == std::string::npos || !fields.contains("Frame extents"))
            return std::nullopt;
        int left = 0, right = 0, top = 0, bottom = 0;
        char comma = 0;
        std::istringstream(fields["Frame extents"]) >> left >> comma >> right >> comma >> top >> comma >> bottom;
        // Not framed yet.
        if (left + right + top + bottom == 0) return std::nullopt;
        const int x = std::stoi(fields["Absolute upper-left X"]);
        const int y = std::stoi(fields["Absolute upper-left Y"]);
        return std::array<int, 4>{x - left, y - top, std::stoi(fields["Width"]) + left + right,
                                  std::stoi(fields["Height"]) + top + bottom};
    }

    // Presses Return in each error box that is open, as a user would; the
    // boxes it found. A box that took no key yet is found again next time.
    std::vector<std::string> PressAwayErrorBoxes() {
        TProcess search(tools_["xdotool"], {"search", "--onlyvisible", "--name", "^ERROR$"}, Tool());
        search.Wait();
        std::vector<std::string> found;
        std::istringstream windows(search.Out());
        for (std::string window; windows >> window;) {
            TProcess press(tools_["xdotool"], {"windowactivate", "--sync", window, "key", "Return"}, Tool());
            press.Wait();
            found.push_back(window);
        }
        return found;
    }
    // Moves the window of that caption as a user's window manager would.
    bool MoveWindow(const std::string& caption, int x, int y) {
        TProcess move(
            tools_["xdotool"],
            {"search", "--name", "^" + caption + "$", "windowmove", "--sync", std::to_string(x), std::to_string(y)},
            Tool());
        return move.ExitCode() == 0;
    }

private:
    TProcessOptions Tool() const {
        return {{{"DISPLAY", display_}}, folder_ / "xdotool.out", folder_ / "xdotool.err", true};
    }

    TTempDir folder_;
    std::map<std::string, std::filesystem::path> tools_;
    std::string missing_;
    std::string display_;
    std::unique_ptr<TProcess> server_;
    std::unique_ptr<TProcess> manager_;
};

std::string Text(const std::array<int, 4>& frame) {
    return std::to_string(frame[0]) + "," + std::to_string(frame[1]) + " " + std::to_string(frame[2]) + "x" +
           std::to_string(frame[3]);
}

// Each start opens the whole frame on the screen, 10 pixels inside, and
// where the last start closed it, also after start-up error boxes (which
// make the window before it is shown); a window manager's move places the
// frame; closing (here by SIGTERM, as the close button does) saves the
// frame's place.
TEST(WindowPrograms, UnderAWindowManagerTheWindowOpensWhereItClosedFrameAndAll) {
#if DBSERVER_THREAD_SANITIZED
    GTEST_SKIP() << "ThreadSanitizer build: on X, Qt starts a D-Bus thread (for accessibility) and, not built with "
                    "the sanitizer, synchronises it in ways the sanitizer cannot see";
#endif
    TWindowManagerSession session;
    if (!session.Missing().empty()) GTEST_SKIP() << "not installed: " << session.Missing() << " (see scripts/setup)";
    ASSERT_FALSE(session.Display().empty()) << session.ServerErrors();
    constexpr int kScreenWidth = 1280;
    constexpr int kScreenHeight = 1024;

    struct TCase {
        const char* what;
        std::string settings;
        std::optional<std::array<int, 2>> opens;
    };
    // No series: no error box at start-up. An empty folder: the series
    // ROBOTIS, whose driver and file are missing, "Cannot load DLL." and
    // "Cannot load XML file.".
    const std::string noBoxes = "[TARGET]\nINDEX=-1\n";
    const TCase cases[] = {
        {"a first start", noBoxes, std::array{10, 10}},
        {"a first start in an empty folder, with its two error boxes", "", std::array{10, 10}},
        {"a place inside", "[FORM]\nPOS.X=300\nPOS.Y=200\n" + noBoxes, std::array{300, 200}},
        {"a place inside, with error boxes", "[FORM]\nPOS.X=300\nPOS.Y=200\n", std::array{300, 200}},
        // Kept inside with the frame's size, not only the client area's.
        {"a place past the bottom right", "[FORM]\nPOS.X=2000\nPOS.Y=2000\n" + noBoxes, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TProgramFolder copy(DBSERVER_PROGRAM);
        const auto& settings = copy.settings;
        WriteFile(settings, c.settings);
        const bool boxes = c.settings.find("INDEX=-1") == std::string::npos;

        std::optional<std::array<int, 4>> previous;
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            TProcess window(copy.program, {"--block-name", copy.block.name},
                            {session.ProgramEnvironment(), copy.folder / "out", copy.folder / "err"});
            // Framed and wholly inside; it may move there once framed.
            // The window is shown once the boxes are gone.
            std::optional<std::array<int, 4>> frame;
            std::set<std::string> boxesSeen;
            const bool inside = WaitFor(
                [&] {
                    if (boxes)
                        for (const std::string& box : session.PressAwayErrorBoxes()) boxesSeen.insert(box);
                    frame = session.Frame("DB SERVER");
                    return !window.Running() || (frame && (*frame)[0] >= 10 && (*frame)[1] >= 10 &&
                                                 (*frame)[0] + (*frame)[2] <= kScreenWidth - 10 &&
                                                 (*frame)[1] + (*frame)[3] <= kScreenHeight - 10);
                },
                60s);
            ASSERT_TRUE(window.Running()) << window.Err();
            EXPECT_TRUE(inside) << (frame ? Text(*frame) : "never framed");
            if (!frame) break;
            if (previous) {
                EXPECT_EQ(Text(*frame), Text(*previous));
            } else if (c.opens) {
                EXPECT_EQ((*frame)[0], (*c.opens)[0]);
                EXPECT_EQ((*frame)[1], (*c.opens)[1]);
            } else {
                EXPECT_EQ((*frame)[0], kScreenWidth - (*frame)[2] - 10);
                EXPECT_EQ((*frame)[1], kScreenHeight - (*frame)[3] - 10);
            }

            EXPECT_EQ(boxesSeen.size(), boxes ? 2u : 0u);
            if (start == 1) {
                // Moved by the window manager: the frame goes where it is asked.
                ASSERT_TRUE(session.MoveWindow("DB SERVER", 200, 150));
                EXPECT_TRUE(WaitFor([&] {
                    frame = session.Frame("DB SERVER");
                    return frame && (*frame)[0] == 200 && (*frame)[1] == 150;
                })) << (frame ? Text(*frame) : "gone");
            }

            ASSERT_EQ(kill(window.Pid(), SIGTERM), 0);
            ASSERT_EQ(window.ExitCode(), 0) << window.Err();
            const TIniFile ini(settings);
            EXPECT_EQ(ini.ReadString("FORM", "POS.X", "<absent>"), std::to_string((*frame)[0]));
            EXPECT_EQ(ini.ReadString("FORM", "POS.Y", "<absent>"), std::to_string((*frame)[1]));
            EXPECT_EQ(ini.ReadString("FORM", "POS.XSize", "<absent>"), std::to_string((*frame)[2]));
            EXPECT_EQ(ini.ReadString("FORM", "POS.YSize", "<absent>"), std::to_string((*frame)[3]));
            previous = frame;
        }
    }
}

}  // namespace
