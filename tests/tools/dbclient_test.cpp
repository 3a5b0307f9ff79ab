#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/command_line_case.h"
#include "common/program_command.h"
#include "common/temp_dir.h"
#include "common/block_names.h"
#include "common/other_user.h"
#include "common/memory_log_box.h"
#include "block_fields.h"
#include "block_view.h"
#include "shared_block.h"
#include "device_table.h"
#include "status_record.h"

extern char** environ;

namespace {

using block::TDoubleArea;

struct IndexListCase {
    const char* text;
    std::optional<std::vector<int>> expected;
};

TEST(DbclientIndexList, ParsesRangesAndRefusesGarbage) {
    const IndexListCase cases[] = {
        {"0-5", std::vector<int>{0, 1, 2, 3, 4, 5}},
        {"7", std::vector<int>{7}},
        {"0-1,4,254-255", std::vector<int>{0, 1, 4, 254, 255}},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"5-3", std::nullopt},
        {"1,", std::nullopt},
        {"", std::nullopt},
        {"a", std::nullopt},
        {"1-2-3", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseIndexList(c.text), c.expected) << '"' << c.text << '"';
}

class DbclientBlock : public testing::Test {
protected:
    void SetUp() override {
        shared.CreateAndMap();
        ASSERT_TRUE(shared.IsAvailable());
        map = shared.MyPMemMap;
        // This process stands in for the server that show and watch look for.
        status.CreateAndMap();
        ASSERT_TRUE(status.IsAvailable());
    }

    // Starts the dbclient program on this test's block; its pid, or -1.
    pid_t Start(std::vector<std::string> args) {
        status.Tick(false, false, 100000);
        args.insert(args.begin(), {"--block-name", guard.name});
        args = ProgramCommand(DBCLIENT_PATH, args);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    // Runs the dbclient program on this test's block; returns its exit code.
    int Run(std::vector<std::string> args, std::string* out = nullptr) {
        const pid_t pid = Start(std::move(args));
        if (pid < 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        if (out != nullptr) *out = ReadFile(outPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TTempDir dir;
    std::filesystem::path outPath = dir / "out.txt";
    TMemoryLogBox box;
    TSysLogCore log{{"", "LOG", 1000, false}, &box, nullptr, "."};
    TBlockNameGuard guard;
    TSharedBlock shared{log, guard.name};
    TServerStatus status{log, guard.name};
    PMemMap map = nullptr;
};

TEST_F(DbclientBlock, CommandsWriteTheBlockAndShowReadsIt) {
    ASSERT_EQ(Run({"set", "3", "12.5", "--rate", "90"}), 0);
    ASSERT_EQ(Run({"on", "3"}), 0);
    ASSERT_EQ(Run({"gain", "0.25"}), 0);
    EXPECT_EQ(block::Load(map, TDoubleArea::wangle, 3), 12.5);
    EXPECT_EQ(block::Load(map, TDoubleArea::angaccel, 3), 90.0);
    EXPECT_EQ(block::LoadTorqueOn(map, 3), 1);
    EXPECT_EQ(block::LoadGain(map), 0.25);

    block::Store(map, TDoubleArea::rangle, 3, -1.5);
    block::StoreAlarm(map, 3, 0x0108);
    block::Store(map, TDoubleArea::rtorque, 9, std::numeric_limits<double>::quiet_NaN());
    std::string out;
    ASSERT_EQ(Run({"--json", "show"}, &out), 0);
    EXPECT_EQ(out,
              "{\"gain\":0.25,\"servos\":["
              "{\"index\":3,\"goal\":12.5,\"rate\":90,\"present\":-1.5,\"load\":0,\"alarm\":264,\"active\":true},"
              "{\"index\":9,\"goal\":0,\"rate\":0,\"present\":0,\"load\":null,\"alarm\":0,\"active\":false}]}\n");

    ASSERT_EQ(Run({"show", "--indices", "3"}, &out), 0);
    EXPECT_NE(out.find("    3    12.50    90.00    -1.50    0.000 0x0108  on\n"), std::string::npos) << out;

    ASSERT_EQ(Run({"off", "3"}), 0);
    EXPECT_EQ(block::LoadTorqueOn(map, 3), 0);
    ASSERT_EQ(Run({"watch", "--count", "2", "--interval", "10"}, &out), 0);
    int refreshes = 0;
    for (std::size_t at = out.find("gain 0.25\n"); at != std::string::npos; at = out.find("gain 0.25\n", at + 1))
        ++refreshes;
    EXPECT_EQ(refreshes, 2) << out;
}

TEST_F(DbclientBlock, NegativeNumbersAreValues) {
    ASSERT_EQ(Run({"set", "4", "-30", "--rate", "-20"}), 0);
    ASSERT_EQ(Run({"set", "5", "-.5"}), 0);
    ASSERT_EQ(Run({"gain", "-0.25"}), 0);
    EXPECT_EQ(block::Load(map, TDoubleArea::wangle, 4), -30.0);
    EXPECT_EQ(block::Load(map, TDoubleArea::angaccel, 4), -20.0);
    EXPECT_EQ(block::Load(map, TDoubleArea::wangle, 5), -0.5);
    EXPECT_EQ(block::LoadGain(map), -0.25);
}

TEST_F(DbclientBlock, RefusesValuesTheBlockMustNotGet) {
    // Each is a wrong command line (2), the value the block must not get
    // included.
    const std::vector<std::string> cases[] = {
        {"set", "1", ""},
        {"set", "1", "abc"},
        {"set", "1", "5x"},
        {"set", "1", "5", "--rate", ""},
        {"set", "1", "5", "--rate", "fast"},
        {"gain", ""},
        {"gain", "0,5"},
        {"set", "", "1"},
        {"set", "256", "1"},
        {"on", "-1"},
        {"off", "one"},
        {"set", "1", "nan"},
        {"set", "1", "inf"},
        {"set", "1", "-inf"},
        {"set", "1", "-nan"},
        {"set", "1", "5", "--rate", "nan"},
        {"set", "1", "5", "--rate", "-inf"},
        {"gain", "nan"},
        {"gain", "-inf"},
        {"show", "--indices", "x"},
        // The whole word is the number: no blank, no hexadecimal, nothing
        // so small that it would be taken for 0.
        {"set", "1", "30 "},
        {"set", "1", " 30"},
        {"set", "1", "0x1e"},
        {"set", "1", "1e-400"},
        {"set", "1", "5", "--rate", "0x10"},
        {"gain", " 0.5"},
        {"set", " 1", "5"},
        {"set", "1 ", "5"},
        {"on", "0x1"},
        {"off", "0b1"},
        {"watch", "--count", "0x2"},
        {"watch", "--interval", " 100", "--count", "1"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& arg : args) joined += " \"" + arg + '"';
        EXPECT_EQ(Run(args), 2) << joined;
    }
    EXPECT_EQ(block::Load(map, TDoubleArea::wangle, 1), 0.0);
    EXPECT_EQ(block::Load(map, TDoubleArea::angaccel, 1), 0.0);
    EXPECT_EQ(block::LoadGain(map), 0.0);
}

// The code and the reason of each wrong command line.
TEST_F(DbclientBlock, CommandLine) {
    const std::string more = "Run with --help for more information.\n";
    const TCommandLineCase cases[] = {
        {{"--version"}, 0, "dbclient " DBSERVER_VERSION "\n", ""},
        {{"--help"}, 0, "Subcommands:", ""},
        {{"bogus"},
         2,
         "",
         "dbclient: no command \"bogus\" (the commands: show, watch, status, set, on, off, gain, move, pose, record, "
         "play)\n" +
             more},
        {{"pose", "bogus"}, 2, "", "dbclient: no command \"bogus\" (the commands: save, go)\n" + more},
        {{}, 2, "", "dbclient: A subcommand is required\n" + more},
        {{"--bogus", "show"}, 2, "", "dbclient: The following argument was not expected: --bogus\n" + more},
        {{"on", "x"}, 2, "", "dbclient: I: a servo index 0 to 255, not \"x\"\n" + more},
        {{"off", "256"}, 2, "", "dbclient: I: a servo index 0 to 255, not \"256\"\n" + more},
        {{"watch", "--count", "-1"},
         2,
         "",
         "dbclient: --count: a number of refreshes, 0 for no end, not \"-1\"\n" + more},
        {{"watch", "--interval", "5"}, 2, "", "dbclient: --interval: 10 to 60000 milliseconds, not \"5\"\n" + more},
        {{"show", "--indices", "x"},
         2,
         "",
         "dbclient: --indices: a list like 0-5,7 of indices 0 to 255, not \"x\"\n" + more},
        {{"set", "1", "abc"}, 2, "", "dbclient: ANGLE: \"abc\" is not a number\n" + more},
        {{"set", "1", "nan"}, 2, "", "dbclient: the angle must be a finite number of degrees\n" + more},
        {{"gain", "inf"}, 2, "", "dbclient: the gain must be a finite number\n" + more},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string out;
        EXPECT_EQ(Run(c.args, &out), c.exitCode);
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_EQ(ReadFile(dir / "err.txt"), c.err);
    }
}

// With --json each write prints the new state as one object.
TEST_F(DbclientBlock, WritesPrintTheirNewStateAsJson) {
    std::string out;
    ASSERT_EQ(Run({"--json", "set", "2", "30", "--rate", "45"}, &out), 0);
    EXPECT_EQ(out, "{\"index\":2,\"goal\":30,\"rate\":45,\"present\":0,\"load\":0,\"alarm\":0,\"active\":false}\n");
    ASSERT_EQ(Run({"--json", "on", "2"}, &out), 0);
    EXPECT_EQ(out, "{\"index\":2,\"goal\":30,\"rate\":45,\"present\":0,\"load\":0,\"alarm\":0,\"active\":true}\n");
    ASSERT_EQ(Run({"--json", "off", "2"}, &out), 0);
    EXPECT_NE(out.find("\"active\":false}\n"), std::string::npos) << out;
    ASSERT_EQ(Run({"--json", "gain", "0.5"}, &out), 0);
    EXPECT_EQ(out, "{\"gain\":0.5}\n");
    // Without --json a write prints nothing.
    ASSERT_EQ(Run({"on", "2"}, &out), 0);
    EXPECT_EQ(out, "");
}

// A fresh server's servos have every field 0: show lists them by the
// server's record of its target file, not only those in use.
TEST_F(DbclientBlock, ShowListsTheServosTheServerConfigures) {
    for (std::size_t i = 0; i < 6; ++i) DeviceTable.ids[i] = static_cast<std::int32_t>(i);
    DeviceTable.ids[9] = 31;
    block::Store(map, TDoubleArea::wangle, 20, 5.0);
    std::string out;
    const int code = Run({"--json", "show"}, &out);
    DeviceTable.ids.fill(-1);
    ASSERT_EQ(code, 0);
    std::vector<int> listed;
    for (std::size_t at = out.find("{\"index\":"); at != std::string::npos; at = out.find("{\"index\":", at + 1))
        listed.push_back(std::stoi(out.substr(at + 9)));
    EXPECT_EQ(listed, (std::vector<int>{0, 1, 2, 3, 4, 5, 9, 20})) << out;
}

TEST(DbclientTable, ACellNeverOutgrowsItsColumn) {
    const struct {
        double value;
        int decimals;
        const char* shown;
    } cases[] = {
        {12.5, 2, "   12.50"},
        {-99999.99, 2, "-1.0e+05"},
        {1e300, 2, "1.0e+300"},
        {-1e300, 2, " -1e+300"},
        {123456789.0, 3, "1.23e+08"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "     nan"},
        {-std::numeric_limits<double>::infinity(), 3, "    -inf"},
        {std::numeric_limits<double>::denorm_min(), 3, "   0.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(TableCell(c.value, 8, c.decimals), c.shown) << c.value;
}

// Values another client wrote keep every row of the table in its columns.
TEST_F(DbclientBlock, HugeValuesKeepTheTableInItsColumns) {
    block::Store(map, TDoubleArea::wangle, 0, 1e300);
    block::Store(map, TDoubleArea::angaccel, 0, -1.7976931348623157e308);
    block::Store(map, TDoubleArea::rangle, 0, 4.5);
    block::Store(map, TDoubleArea::rtorque, 0, -123456789.0);
    std::string out;
    ASSERT_EQ(Run({"show", "--indices", "0,1"}, &out), 0);
    EXPECT_EQ(out,
              "gain 0\n"
              "index     goal     rate  present     load  alarm  active\n"
              "    0 1.0e+300  -2e+308     4.50 -1.2e+08 0x0000  off\n"
              "    1     0.00     0.00     0.00    0.000 0x0000  off\n");
}

// Any local user may shrink the block under a client that watches it.
TEST_F(DbclientBlock, WatchingABlockThatAnotherUserShrinksRestoresItsSize) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
    block::StoreGain(map, 0.25);
    const pid_t watcher = Start({"watch", "--interval", "10"});
    ASSERT_GT(watcher, 0);
    int status = 0;
    const auto watching = [&] { return waitpid(watcher, &status, WNOHANG) == 0; };
    const auto waitFor = [&](const std::function<bool()>& done) {
        for (int n = 0; n < 3000 && !done(); ++n) usleep(10000);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return !watching() || ReadFile(outPath).find("gain 0.25") != std::string::npos; }));

    ASSERT_EQ(ResizeAsOtherUser(guard.name, 0), 0);
    EXPECT_TRUE(waitFor([&] { return !watching() || BlockSize(guard.name) == DBS_MEMMAP_SIZE; }));
    ASSERT_TRUE(watching()) << "ended with status " << status;
    ASSERT_EQ(kill(watcher, SIGTERM), 0);
    ASSERT_EQ(waitpid(watcher, &status, 0), watcher);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadFile(dir / "err.txt"),
              "dbclient: another process resized the shared memory block " + guard.name + "; its size is restored\n");
}

TEST(Dbclient, MissingBlockIsAClearError) {
    TTempDir dir;
    TBlockNameGuard guard;
    std::string command;
    for (const std::string& word : ProgramCommand(DBCLIENT_PATH, {"--block-name", guard.name, "show"}))
        command += word + " ";
    command += "2>" + (dir / "err.txt").string();
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(dir / "err.txt"),
              "dbclient: shared memory block " + guard.name + " does not exist (is dbserver running?)\n");
}

}  // namespace
