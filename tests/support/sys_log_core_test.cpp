#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "common/temp_dir.h"
#include "console_log.h"
#include "common/memory_log_box.h"
#include "sys_log_core.h"

namespace {

TInitalLogData ServerLogData() { return {"sharemem.ini", "LOG", 1000, false}; }

class SysLogCore : public testing::Test {
protected:
    TTempDir dir;
    TMemoryLogBox upper;
    TMemoryLogBox lower;
    TSysLogCore log{ServerLogData(), &upper, &lower, dir.Path()};
};

TEST_F(SysLogCore, FormattedTextOfAnyLengthArrivesWhole) {
    const std::string longText(1000, 'x');
    log.DoPrintf("%s=%d\r\n", longText.c_str(), 42);
    ASSERT_EQ(upper.lines.size(), 1u);
    EXPECT_EQ(upper.lines[0], longText + "=42\r");
}

TEST_F(SysLogCore, LowerBoxHasItsOwnLineAndNoFile) {
    log.CreateLogFile(true);
    log.DoAddLine("up");
    log.uDoAddLine("down");
    log.uDoPrintf("%s\n", "!");
    log.DoAddLine("\n");  // a lone line feed is ignored
    log.DoAddLine("\nx");
    EXPECT_EQ(lower.lines, std::vector<std::string>({"down!"}));
    ASSERT_EQ(upper.lines.size(), 2u);
    EXPECT_EQ(upper.lines[1], "up");
    EXPECT_EQ(ReadFile(log.LogFileName()), "Just created log file with this text in it...\n\nup\n");
}

TEST_F(SysLogCore, LinePastTheLimitClearsTheBox) {
    log.CreateLogFile(true);
    upper.lines.clear();  // drop the CREATE LOG FILE line
    for (int i = 1; i <= 1000; ++i) log.DoPrintf("line %d\r\n", i);
    EXPECT_EQ(upper.LineCount(), 1000);
    log.DoPrintf("line 1001\r\n");
    EXPECT_EQ(upper.lines, std::vector<std::string>({kClearedLine}));
    log.DoPrintf("line 1002\r\n");
    EXPECT_EQ(upper.LineCount(), 2);

    // The file has every line and never the clearing line.
    const std::string file = ReadFile(log.LogFileName());
    EXPECT_NE(file.find("line 1001\r\nline 1002\r\n"), std::string::npos);
    EXPECT_EQ(file.find("Cleared"), std::string::npos);
}

TEST_F(SysLogCore, LogFilesTakeTheFirstFreeNumber) {
    EXPECT_EQ(log.NextLogFileName(), dir / "LOG 0.TXT");
    WriteFile(dir / "LOG 0.TXT", "old");
    WriteFile(dir / "LOG 2.TXT", "old");
    EXPECT_EQ(log.NextLogFileName(), dir / "LOG 1.TXT");
    WriteFile(dir / "LOG 1.TXT", "old");
    EXPECT_EQ(log.NextLogFileName(), dir / "LOG 3.TXT");
}

TEST_F(SysLogCore, SavingWritesTheBoxWithItsOwnLineToTheNextFile) {
    WriteFile(dir / "LOG 0.TXT", "kept");
    log.DoPrintf("first\r\n");
    log.DoPrintf("second\n");
    ASSERT_TRUE(log.SaveToFile());

    EXPECT_EQ(ReadFile(dir / "LOG 0.TXT"), "kept");
    const std::string saved = ReadFile(dir / "LOG 1.TXT");
    const std::string expectedStart = "first\r\nsecond\nLog was saved [" + (dir / "LOG 1.TXT").string() + "] ";
    EXPECT_EQ(saved.substr(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(saved.back(), '\n');
    EXPECT_EQ(saved.find('\n', expectedStart.size()), saved.size() - 1);
}

TEST_F(SysLogCore, FileLoggingSwitchesOnlyWhenItChanges) {
    log.CreateLogFile(false);
    EXPECT_FALSE(log.IsLogging());
    EXPECT_TRUE(upper.lines.empty());

    log.CreateLogFile(true);
    ASSERT_TRUE(log.IsLogging());
    EXPECT_EQ(log.LogFileName(), dir / "LOG 0.TXT");
    ASSERT_EQ(upper.lines.size(), 1u);
    EXPECT_EQ(upper.lines[0].rfind("CREATE LOG FILE [" + (dir / "LOG 0.TXT").string() + "] ", 0), 0u);

    log.CreateLogFile(true);  // already on: no second file, no line
    EXPECT_EQ(upper.lines.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "LOG 1.TXT"));

    log.DoPrintf("while on\r\n");
    log.CreateLogFile(false);
    log.DoPrintf("while off\r\n");
    EXPECT_FALSE(log.IsLogging());
    EXPECT_EQ(ReadFile(dir / "LOG 0.TXT"), "Just created log file with this text in it...\n\nwhile on\r\n");

    // Saving and logging share one numbering.
    ASSERT_TRUE(log.SaveToFile());
    log.CreateLogFile(true);
    EXPECT_EQ(log.LogFileName(), dir / "LOG 2.TXT");
}

// Runs `body` with writes to files limited to `bytes`, as a full disk
// would limit them.
template <class Body>
void WithFileSizeLimit(rlim_t bytes, Body body) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    body();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST(SysLogCoreFailures, LogFileThatCannotBeMadeLeavesLoggingOffAndSaysWhy) {
    TMemoryLogBox box;
    TSysLogCore log(ServerLogData(), &box, nullptr, "/nonexistent-folder/for/logs");
    bool reported = true;
    log.OnLoggingChanged = [&reported](bool on) { reported = on; };
    log.CreateLogFile(true);
    EXPECT_FALSE(log.IsLogging());
    EXPECT_FALSE(reported);
    EXPECT_EQ(box.lines, std::vector<std::string>({"LOG FILE CREATE FAILED [/nonexistent-folder/for/logs/LOG 0.TXT] " +
                                                   std::string(std::strerror(ENOENT))}));
    log.DoPrintf("still shown\r\n");
    EXPECT_EQ(box.lines.back(), "still shown\r");
}

TEST(SysLogCoreFailures, LogFileWhoseFirstLinesCannotBeWrittenLeavesLoggingOffAndSaysWhy) {
    TTempDir dir;
    TMemoryLogBox box;
    TSysLogCore log(ServerLogData(), &box, nullptr, dir.Path());
    bool reported = true;
    log.OnLoggingChanged = [&reported](bool on) { reported = on; };
    WithFileSizeLimit(8, [&] { log.CreateLogFile(true); });
    EXPECT_FALSE(log.IsLogging());
    EXPECT_FALSE(reported);
    ASSERT_EQ(box.lines.size(), 2u);
    EXPECT_EQ(box.lines[0].rfind("CREATE LOG FILE [" + (dir / "LOG 0.TXT").string() + "] ", 0), 0u);
    EXPECT_EQ(box.lines[1],
              "LOG FILE WRITE FAILED [" + (dir / "LOG 0.TXT").string() + "] " + std::string(std::strerror(EFBIG)));
}

TEST(SysLogCoreFailures, FailedSaveSaysSoInTheBox) {
    TMemoryLogBox box;
    TSysLogCore log(ServerLogData(), &box, nullptr, "/nonexistent-folder/for/logs");
    EXPECT_FALSE(log.SaveToFile());
    ASSERT_EQ(box.lines.size(), 2u);
    EXPECT_EQ(box.lines[1].rfind("Log could not be saved [/nonexistent-folder/for/logs/LOG 0.TXT] ", 0), 0u);
}

TEST(SysLogCoreFailures, NoLogFileIsMadeInAFolderOthersCanWrite) {
    TTempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    TMemoryLogBox box;
    TSysLogCore log(ServerLogData(), &box, nullptr, dir.Path());
    const std::string reason = "folder " + dir.Path().string() + " can be written by other users (mode 0777)";
    log.CreateLogFile(true);
    EXPECT_FALSE(log.IsLogging());
    EXPECT_EQ(box.lines, std::vector<std::string>({"LOG FILE NOT CREATED: " + reason}));
    EXPECT_FALSE(log.SaveToFile());
    ASSERT_EQ(box.lines.size(), 3u);
    EXPECT_EQ(box.lines[2], "Log could not be saved [" + (dir / "LOG 0.TXT").string() + "] " + reason);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(SysLogCoreFailures, FailingWriteStopsFileLoggingVisibly) {
    TTempDir dir;
    TMemoryLogBox box;
    TSysLogCore log(ServerLogData(), &box, nullptr, dir.Path());
    bool reported = true;
    log.OnLoggingChanged = [&reported](bool on) { reported = on; };
    log.CreateLogFile(true);
    ASSERT_TRUE(log.IsLogging());

    WithFileSizeLimit(64, [&] { log.DoPrintf("%s\r\n", std::string(200, 'y').c_str()); });

    EXPECT_FALSE(log.IsLogging());
    EXPECT_FALSE(reported);
    ASSERT_FALSE(box.lines.empty());
    EXPECT_EQ(box.lines.back().rfind("LOG FILE WRITE FAILED [", 0), 0u);
}

TEST(ConsoleLog, WritesEachLineWithoutCarriageReturns) {
    TTempDir dir;
    const auto path = dir / "out.txt";
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    {
        TConsoleLog log(ServerLogData(), out, dir.Path());
        log.DoPrintf("FormCreate> Create FileMapping");
        log.DoPrintf("......success\r\n");
        for (int i = 0; i < 1100; ++i) log.DoPrintf("n\r\n");
    }
    std::fclose(out);
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("FormCreate> Create FileMapping......success\nn\n", 0), 0u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find("Cleared"), std::string::npos);  // a stream never fills
}

}  // namespace
