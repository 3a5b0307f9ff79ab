#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "common/temp_dir.h"
#include "ini_file.h"

#include <unistd.h>

namespace {

struct ReadCase {
    const char* line;
    const char* expected;
};

TEST(IniFile, ValuesLoseUnquotedBlanksAndOnePairOfMatchingQuotes) {
    const ReadCase cases[] = {
        {"key=value", "value"},
        {"key =  value \t", "value"},
        {"key=\"  quoted blanks  \"", "  quoted blanks  "},
        {"key='single'", "single"},
        {"key=\"\"twice\"\"", "\"twice\""},
        {"key=\"mixed'", "\"mixed'"},
        {"key=\"", "\""},
        {"key=a=b", "a=b"},
        {"key=", ""},
    };
    for (const auto& c : cases) {
        const TIniDocument document(std::string("[S]\n") + c.line + "\n");
        EXPECT_EQ(document.Value("S", "key"), std::optional<std::string>(c.expected)) << c.line;
    }
}

TEST(IniFile, NamesIgnoreCaseAndTheFirstSectionAndKeyCount) {
    const TIniDocument document(
        "top=outside\n"
        "[ Form ]\r\n"
        "; key=comment\r\n"
        "Left=1\r\n"
        "no equals sign\r\n"
        "LEFT=2\r\n"
        "[form]\n"
        "Left=3\n"
        "Top=4\n");
    EXPECT_EQ(document.Value("FORM", "left"), "1");
    EXPECT_EQ(document.Value("Form", "; key"), std::nullopt);
    EXPECT_EQ(document.Value("form", "Top"), std::nullopt);  // hidden behind the first [Form]
    EXPECT_EQ(document.Keys("FORM"), (std::vector<std::string>{"Left"}));
    EXPECT_EQ(document.Value("", "top"), std::nullopt);
}

TEST(IniFile, CommentsForeignSectionsAndLineEndingsSurviveWrites) {
    TTempDir dir;
    const std::string original =
        "\xEF\xBB\xBF; written by hand\r\n"
        "[Other]\r\n"
        "keep = this  \r\n"
        "   odd line without equals\r\n"
        "\r\n"
        "[SYS]\r\n"
        "COM=ttyUSB0\r\n"
        "; trailing comment\r\n"
        "\r\n"
        "[Tail]\r\n"
        "last=1";
    WriteFile(dir / "a.ini", original);
    TIniFile ini(dir / "a.ini");
    EXPECT_TRUE(ini.WriteString("sys", "com", "ttyACM1"));
    EXPECT_TRUE(ini.WriteString("SYS", "BaudRate", "115200"));
    EXPECT_TRUE(ini.WriteString("New", "x", "1"));
    EXPECT_EQ(ReadFile(dir / "a.ini"),
              "\xEF\xBB\xBF; written by hand\r\n"
              "[Other]\r\n"
              "keep = this  \r\n"
              "   odd line without equals\r\n"
              "\r\n"
              "[SYS]\r\n"
              "COM=ttyACM1\r\n"
              "BaudRate=115200\r\n"
              "; trailing comment\r\n"
              "\r\n"
              "[Tail]\r\n"
              "last=1\r\n"
              "[New]\r\n"
              "x=1\r\n");
    EXPECT_EQ(ini.ReadString("Other", "KEEP", "-"), "this");
}

// A file cut after the CR of its last CRLF: the CR is that line's ending,
// so a write that adds a line after it changes neither line's meaning.
TEST(IniFile, ALastLineEndingInCarriageReturnKeepsItsMeaningOnWrites) {
    TTempDir dir;
    const struct {
        const char* original;
        const char* section;
        const char* key;
        const char* written;
    } cases[] = {
        {"[A]\r", "A", "k", "[A]\r\nk=1\r\n"},
        {"[A]\r\nold=2\r", "A", "k", "[A]\r\nold=2\r\nk=1\r\n"},
        {"[A]\nold=2\r", "B", "k", "[A]\nold=2\r\n[B]\nk=1\n"},
        {"[A]\nold=2\r", "A", "old", "[A]\nold=1\r"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "a.ini", c.original);
        TIniFile ini(dir / "a.ini");
        EXPECT_EQ(ini.ReadString("A", "old", "-"), std::string(c.original).find("old") != std::string::npos ? "2" : "-")
            << c.original;
        EXPECT_EQ(TIniDocument(c.original).Text(), c.original);
        ASSERT_TRUE(ini.WriteString(c.section, c.key, "1")) << c.original;
        EXPECT_EQ(ReadFile(dir / "a.ini"), c.written) << c.original;
        EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), "1") << c.original;
    }
}

TEST(IniFile, EveryReadSeesTheFileAsItIsNow) {
    TTempDir dir;
    TIniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");
    WriteFile(dir / "a.ini", "[S]\nk=1\n");
    EXPECT_EQ(ini.ReadString("S", "k", "default"), "1");
    WriteFile(dir / "a.ini", "[S]\nk=2\n");
    EXPECT_EQ(ini.ReadString("S", "k", "default"), "2");
}

TEST(IniFile, EraseSectionTakesEveryCopyAndOnlyIt) {
    TTempDir dir;
    WriteFile(dir / "a.ini", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n");
    TIniFile ini(dir / "a.ini");
    EXPECT_TRUE(ini.EraseSection("a"));
    EXPECT_EQ(ReadFile(dir / "a.ini"), "[B]\ny=2\n");
    EXPECT_TRUE(ini.EraseSection("missing"));
    EXPECT_EQ(ReadFile(dir / "a.ini"), "[B]\ny=2\n");
}

TEST(IniFile, TextThatWouldBreakTheLineStructureIsRefused) {
    TTempDir dir;
    WriteFile(dir / "a.ini", "[S]\nk=1\n");
    TIniFile ini(dir / "a.ini");
    EXPECT_FALSE(ini.WriteString("S", "k", "two\n[Injected]\nk=3"));
    EXPECT_FALSE(ini.WriteString("S", "a=b", "1"));
    EXPECT_FALSE(ini.WriteString("S]x", "k", "1"));
    EXPECT_FALSE(ini.WriteString("S", "", "1"));
    EXPECT_EQ(ReadFile(dir / "a.ini"), "[S]\nk=1\n");
}

TEST(IniFile, WriteReplacesTheFileKeepingModeAndLeavesNoTemporary) {
    TTempDir dir;
    WriteFile(dir / "real.ini", "[S]\nk=1\n");
    chmod((dir / "real.ini").c_str(), 0640);
    std::filesystem::create_symlink("real.ini", dir / "link.ini");
    TIniFile ini(dir / "link.ini");
    EXPECT_TRUE(ini.WriteString("S", "k", "2"));

    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real.ini"), "[S]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(stat((dir / "real.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 2);
}

// Holds the file size limit low for one test; the kernel enforces it for
// root too, so the failing write is real whoever runs the tests.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int);
};

TEST(IniFile, AWriteThatFailsLosesNothingStored) {
    TTempDir dir;
    const std::string stored = "[S]\nk=1\nother=kept\n";
    WriteFile(dir / "a.ini", stored);
    TIniFile ini(dir / "a.ini");
    {
        TFileSizeLimit limit(stored.size() + 4);
        EXPECT_FALSE(ini.WriteString("S", "k", std::string(100, 'x')));
    }
    EXPECT_EQ(ReadFile(dir / "a.ini"), stored);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1);

    TIniFile folder(dir.Path());  // a folder where the file should be
    EXPECT_FALSE(folder.WriteString("S", "k", "1"));
    TIniFile nowhere(dir / "missing" / "a.ini");
    EXPECT_FALSE(nowhere.WriteString("S", "k", "1"));
    EXPECT_EQ(nowhere.ReadString("S", "k", "d"), "d");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// What others could have planted or changed is no setting of ours: it is not
// read, and a write does not replace it.
TEST(IniFile, AFileOthersCouldChangeIsNeitherReadNorWritten) {
    const struct {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        bool otherOwner;
        std::string (*refusal)(const std::filesystem::path& folder, const std::filesystem::path& file);
    } cases[] = {
        {"a folder all can write", 0777, 0644, false,
         [](const auto& folder, const auto&) {
             return "folder " + folder.string() + " can be written by other users (mode 0777)";
         }},
        {"a file all can write", 0755, 0666, false,
         [](const auto&, const auto&) { return std::string("can be written by other users (mode 0666)"); }},
        {"another user's file", 0755, 0644, true,
         [](const auto&, const auto&) { return std::string("belongs to another user (uid 65534)"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && geteuid() != 0) continue;  // only root can give a file away
        TTempDir dir;
        const auto folder = dir / "data";
        const auto file = folder / "Dbserver.ini";
        std::filesystem::create_directory(folder);
        const std::string stored = "[TARGET]\nINDEX=2\n";
        WriteFile(file, stored);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        }
        TIniFile ini(file);
        EXPECT_EQ(ini.ReadString("TARGET", "INDEX", "default"), "default");
        EXPECT_EQ(ini.Refusal(), file.string() + ": " + c.refusal(folder, file));
        EXPECT_FALSE(ini.WriteString("TARGET", "INDEX", "0"));
        EXPECT_FALSE(ini.EraseSection("TARGET"));
        EXPECT_EQ(ReadFile(file), stored);
    }
}

TEST(IniFile, AWriteNeverFollowsALinkOutOfItsFolder) {
    TTempDir dir;
    TTempDir elsewhere;
    const std::string secret = "root only\n";
    WriteFile(elsewhere / "secret", secret);
    std::filesystem::create_symlink(elsewhere / "secret", dir / "out.ini");
    TIniFile out(dir / "out.ini");
    EXPECT_FALSE(out.WriteString("TARGET", "INDEX", "0"));
    EXPECT_EQ(ReadFile(elsewhere / "secret"), secret);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "out.ini"));

    // A link to a file beside it is the user's own arrangement.
    WriteFile(dir / "real.ini", "[TARGET]\nINDEX=2\n");
    std::filesystem::create_symlink("real.ini", dir / "in.ini");
    TIniFile in(dir / "in.ini");
    EXPECT_TRUE(in.WriteString("TARGET", "INDEX", "3"));
    EXPECT_EQ(ReadFile(dir / "real.ini"), "[TARGET]\nINDEX=3\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "in.ini"));
}

// A damaged file (NUL bytes, as a crash can leave) or one far larger than
// settings ever are gives no values, and no write puts defaults over it.
TEST(IniFile, AFileThatIsNoSettingsTextIsNeitherReadNorReplaced) {
    TTempDir dir;
    const auto file = dir / "Dbserver.ini";
    const std::string damaged("[TARGET]\nINDEX=2\n\0\0\0\0", 21);
    WriteFile(file, damaged);
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("TARGET", "INDEX", "default"), "default");
    EXPECT_EQ(ini.Refusal(), file.string() + ": holds NUL bytes, which no settings text has");
    EXPECT_FALSE(ini.WriteString("TARGET", "INDEX", "0"));
    EXPECT_EQ(ReadFile(file), damaged);

    // Sparse: a large file that costs no disk space.
    const std::uintmax_t huge = 100u << 20;
    WriteFile(file, "[TARGET]\nINDEX=2\n");
    std::filesystem::resize_file(file, huge);
    EXPECT_EQ(ini.ReadString("TARGET", "INDEX", "default"), "default");
    EXPECT_EQ(ini.Refusal(), file.string() + ": larger than 16 MB (104857600 bytes)");
    EXPECT_FALSE(ini.WriteString("TARGET", "INDEX", "0"));
    EXPECT_EQ(std::filesystem::file_size(file), huge);

    // A file that can be read again is read again, and nothing is refused.
    WriteFile(file, "[TARGET]\nINDEX=2\n");
    std::filesystem::resize_file(file, 17);
    EXPECT_EQ(ini.ReadString("TARGET", "INDEX", "default"), "2");
    EXPECT_EQ(ini.Refusal(), "");
}

}  // namespace
