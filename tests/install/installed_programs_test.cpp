// The programs as `cmake --install` lays them out in a fresh prefix, run
// from another folder that holds decoys of the libraries dbserver loads:
// drivers and the window found through the programs' RUNPATH only, the
// data folder as chosen, and servos moved through the block by the
// installed dbclient on the installed simulator.

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include "common/block_names.h"
#include "common/other_user.h"
#include "common/program_process.h"
#include "common/temp_dir.h"
#include "common/virtual_ports.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

constexpr int kDecoyLoaded = 97;
const std::string kDriver = std::string("osprey") + DRIVER_SUFFIX;

std::string KondoFile(const std::string& link) {
    std::string devices;
    for (int id : {0, 1}) {
        devices += "<device><ID>" + std::to_string(id) +
                   "</ID><Name>KRS2552RHV</Name><OperatingRange>"
                   "<min>3500</min><mid>7500</mid><max>11500</max></OperatingRange>"
                   "<ConversionGainOfAngle>29.62963</ConversionGainOfAngle></device>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><interface><ifname>" + link +
           "</ifname><baudrate>115200</baudrate></interface><components>" + devices + "</components></root>";
}

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class InstalledPrograms : public testing::Test {
protected:
    InstalledPrograms() {
        // Others may look into it (a test runs a program as another user),
        // but never write.
        chmod(root.Path().c_str(), 0755);
        fs::create_directories(work);
        fs::copy_file(DECOY_LIBRARY, work / kDriver);
        fs::copy_file(DECOY_LIBRARY, work / "dbserver_window.so");
    }

    // `cmake --install` of the build into the prefix; `component` alone
    // when given.
    void Install(const std::string& component = {}) {
        std::vector<std::string> args{"--install", BUILD_DIR, "--prefix", prefix.string()};
        if (!component.empty()) args.insert(args.end(), {"--component", component});
        TProcessOptions options;
        options.out = root / "install.out";
        options.err = root / "install.err";
        options.hostTool = true;
        TProcess install(CMAKE_COMMAND, args, options);
        ASSERT_EQ(install.ExitCode(), 0) << install.Err();
    }

    // A program of the prefix, started in the folder of decoys, with no
    // display and no LD_LIBRARY_PATH unless `libraryPath` names one.
    std::unique_ptr<TProcess> Run(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& name, std::optional<std::string> libraryPath = {},
                                  std::map<std::string, std::optional<std::string>> environment = {}) {
        TProcessOptions options;
        options.environment = {{"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"QT_QPA_PLATFORM", "offscreen"},
                               {"LD_LIBRARY_PATH", libraryPath},
                               {"XDG_CONFIG_HOME", (root / "config").string()}};
        for (auto& [key, value] : environment) options.environment[key] = value;
        options.out = root / (name + ".out");
        options.err = root / (name + ".err");
        const fs::path was = fs::current_path();
        fs::current_path(work);
        auto process = std::make_unique<TProcess>(prefix / "bin" / program, args, options);
        fs::current_path(was);
        return process;
    }

    // dbclient's row of servo `index`: goal, rate, present angle.
    std::optional<std::vector<double>> Row(int index) {
        auto client =
            Run("dbclient", {"--block-name", block.name, "show", "--indices", std::to_string(index)}, "client");
        if (client->ExitCode() != 0) return std::nullopt;
        for (const std::string& line : Lines(client->Out())) {
            std::istringstream fields(line);
            int at = -1;
            std::vector<double> values(3);
            if (fields >> at >> values[0] >> values[1] >> values[2] && at == index) return values;
        }
        return std::nullopt;
    }

    bool Client(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--block-name", block.name};
        all.insert(all.end(), args.begin(), args.end());
        return Run("dbclient", all, "client")->ExitCode() == 0;
    }

    TPrivateRuntimeDir runtime;
    TBlockNameGuard block;
    TTempDir root;
    const fs::path prefix = root / "prefix";
    const fs::path work = root / "work";
};

// The driver comes from lib/dbserver beside bin/ whatever LD_LIBRARY_PATH
// says: "." and an empty entry both mean the current folder, which holds
// the decoy.
TEST_F(InstalledPrograms, TheServerDrivesServosWithTheInstalledDriverAndDataFolder) {
    Install();
    const fs::path data = root / "robot";
    fs::create_directories(data);
    WriteFile(data / "arm_kondo.xml", KondoFile("inst0"));
    // The series comes from the settings there: KONDO KRS.
    WriteFile(data / "Dbserver.ini", "[TARGET]\nINDEX=2\n");
    auto sim = Run("krs-sim", {"--ids", "0-1", "--link", "inst0"}, "sim");
    ASSERT_TRUE(WaitFor([&] { return fs::is_symlink(runtime.Ports() / "inst0") || !sim->Running(); }));

    const std::optional<std::string> libraryPaths[] = {std::nullopt, ".", ":" + root.Path().string()};
    for (const std::optional<std::string>& libraryPath : libraryPaths) {
        SCOPED_TRACE(libraryPath ? "LD_LIBRARY_PATH=" + *libraryPath : "LD_LIBRARY_PATH unset");
        auto server = Run("dbserver",
                          {"--headless", "--block-name", block.name, "--data-dir", data.string(), "--port", "inst0",
                           "--baud", "115200", "--start"},
                          "server", libraryPath);
        const auto logged = [&](const std::string& line) {
            const auto lines = Lines(server->Out());
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        ASSERT_TRUE(WaitFor([&] { return logged(">TMyThreadPoll ......executed") || !server->Running(); }))
            << server->Out() << server->Err();
        ASSERT_TRUE(server->Running()) << "exit " << server->ExitCode() << "\n" << server->Err();

        ASSERT_TRUE(Client({"gain", "0"}));
        ASSERT_TRUE(Client({"on", "1"}));
        ASSERT_TRUE(Client({"set", "1", "-25", "--rate", "500"}));
        EXPECT_TRUE(WaitFor([&] {
            const auto row = Row(1);
            return row && std::abs((*row)[2] - -25.0) < 1.0;
        })) << (Row(1) ? std::to_string((*Row(1))[2]) : "no row");
        ASSERT_TRUE(Client({"set", "1", "0"}));

        ASSERT_EQ(kill(server->Pid(), SIGTERM), 0);
        EXPECT_EQ(server->ExitCode(), 0) << server->Err();
        EXPECT_EQ(server->Err(), "");
        // The settings stay in the data folder, none come beside the program.
        EXPECT_EQ(ReadFile(data / "Dbserver.ini"), "[TARGET]\nINDEX=2\n");
        EXPECT_FALSE(fs::exists(prefix / "bin/Dbserver.ini"));
    }
}

// A first start of an installed copy without --data-dir: the data folder
// is the user's configuration folder, made private, and the run says where
// the target file belongs. Root could write the prefix; another user
// cannot: both get their configuration folder.
TEST_F(InstalledPrograms, AnInstalledCopyKeepsItsDataInTheUsersConfigurationFolder) {
    Install("server");
    const std::vector<std::string> args{"--headless", "--block-name", block.name, "--target", "2"};

    // A data folder named for the run must be there.
    std::vector<std::string> named = args;
    named.insert(named.end(), {"--data-dir", (root / "missing").string()});
    auto refused = Run("dbserver", named, "missing");
    EXPECT_EQ(refused->ExitCode(), 1);
    EXPECT_EQ(refused->Err(), "dbserver: data folder " + (root / "missing").string() + ": No such file or directory\n");

    auto server = Run("dbserver", args, "root");
    EXPECT_EQ(server->ExitCode(), 1);
    const fs::path folder = root / "config/dbserver";
    const std::string kondo = (folder / "arm_kondo.xml").string();
    EXPECT_EQ(server->Err(),
              "dbserver: Cannot load XML file. (" + kondo +
                  ")\ndbserver: \"KONDO KRS Series\": its target file is expected at " + kondo + " (RosterPad --dir " +
                  folder.string() +
                  " makes one; so does dbserver --scan --target \"KONDO KRS Series\" --port PORT --write-target)\n");
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_FALSE(fs::exists(prefix / "bin/Dbserver.ini"));

    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // The other user's home, runtime folder and standard error.
    const fs::path home = root / "home";
    const fs::path run = root / "run";
    const fs::path err = root / "nobody.err";
    for (const fs::path& made : {home, run}) {
        fs::create_directories(made);
        ASSERT_EQ(chmod(made.c_str(), 0700), 0);
        ASSERT_EQ(chown(made.c_str(), kNobody, kNobody), 0);
    }
    WriteFile(err, "");
    ASSERT_EQ(chown(err.c_str(), kNobody, kNobody), 0);
    const std::vector<std::string> command = ProgramCommand((prefix / "bin/dbserver").string(), args);
    const int code = AsOtherUser([&] {
        const int fd = open(err.c_str(), O_WRONLY);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || chdir(work.c_str()) != 0) return 2;
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("LD_LIBRARY_PATH");
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 3;
    });
    EXPECT_EQ(code, 1) << ReadFile(err);
    const fs::path own = home / ".config/dbserver";
    const std::string ownKondo = (own / "arm_kondo.xml").string();
    EXPECT_EQ(ReadFile(err),
              "dbserver: Cannot load XML file. (" + ownKondo +
                  ")\ndbserver: \"KONDO KRS Series\": its target file is expected at " + ownKondo +
                  " (RosterPad --dir " + own.string() +
                  " makes one; so does dbserver --scan --target \"KONDO KRS Series\" --port PORT --write-target)\n");
    EXPECT_EQ(ModeOf(own), 0700u);
}

// The window comes from lib/dbserver/dbserver_window.so, never from the
// current folder; without it the server says what is missing.
TEST_F(InstalledPrograms, TheWindowPartIsLoadedFromTheInstalledLibraryOrNamedAsMissing) {
    Install("server");
    const std::vector<std::string> args{"--block-name", block.name, "--data-dir", work.string()};
    WriteFile(work / "Dbserver.ini", "[TARGET]\nINDEX=-1\n");
    auto missing = Run("dbserver", args, "missing", ".");
    EXPECT_EQ(missing->ExitCode(), 1);
    EXPECT_THAT(missing->Err(), HasSubstr("the window part is not installed"));
    EXPECT_THAT(missing->Err(), HasSubstr("dbserver-gui"));
    EXPECT_THAT(missing->Err(), HasSubstr("--headless"));

    Install("gui");
    auto window = Run("dbserver", args, "window", ".");
    // The block is made by the window's start-up.
    ASSERT_TRUE(WaitFor([&] { return fs::exists("/dev/shm" + block.name) || !window->Running(); }));
    ASSERT_TRUE(window->Running()) << "exit " << window->ExitCode() << "\n" << window->Err();
    ASSERT_EQ(kill(window->Pid(), SIGTERM), 0);
    EXPECT_EQ(window->ExitCode(), 0) << window->Err();
}

}  // namespace
