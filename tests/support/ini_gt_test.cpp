#include <gtest/gtest.h>

#include <cstdlib>

#include "common/temp_dir.h"
#include "ini_gt.h"
#include "program_path.h"

namespace {

const std::string kOpen = "\xEF\xBD\xA2";   // U+FF62
const std::string kClose = "\xEF\xBD\xA3";  // U+FF63

class IniGT : public testing::Test {
protected:
    IniGT() { ini.SetFileName((dir / "Robot.ini").string()); }

    // The stored text of one item in section S.
    std::string Stored(const std::string& item) const {
        return TIniFile(dir / "Robot.ini").ReadString("S", item, "<missing>");
    }
    void Store(const std::string& lines) { WriteFile(dir / "Robot.ini", "[S]\n" + lines); }

    TTempDir dir;
    TIniGT ini;
};

TEST_F(IniGT, StartsWithTheProgramFolderNoFenceAndNoFile) {
    TIniGT fresh;
    EXPECT_EQ(fresh.DefaultDir(), ddApplication);
    EXPECT_EQ(fresh.FileName(), "");
    EXPECT_EQ(fresh.Fence(), fnNone);
    EXPECT_TRUE(fresh.Ver11Flg);
    EXPECT_EQ(fresh.ReadStr("S", "k", "d"), "d");
    fresh.WriteStr("S", "k", "v");  // nowhere to go, and no harm
    EXPECT_EQ(fresh.ReadStr("S", "k", "d"), "d");
    fresh.SetFence(fnNone);
    EXPECT_FALSE(fresh.Ver11Flg);
}

TEST_F(IniGT, FencesEncloseOnWriteAndComeOffOnRead) {
    const struct {
        TIniGTFence fence;
        std::string written;
    } writes[] = {
        {fnDoubleQuote, "\"abc\""},
        {fnParenthesis, kOpen + "abc" + kClose},
        {fnVer11Mode, kOpen + "abc" + kClose},
        {fnNone, "abc"},
    };
    for (const auto& w : writes) {
        ini.SetFence(w.fence);
        ini.WriteStr("S", "k", "abc");
        EXPECT_EQ(ReadFile(dir / "Robot.ini"), "[S]\nk=" + w.written + "\n") << w.fence;
        EXPECT_EQ(ini.ReadStr("S", "k", "x"), "abc") << w.fence;
        EXPECT_EQ(ini.ReadStr("S", "missing", "def ault"), "def ault") << w.fence;
    }

    const struct {
        std::string stored;
        TIniGTFence fence;
        std::string read;
    } reads[] = {
        {kOpen + "abc" + kClose, fnParenthesis, "abc"},
        {kOpen + "abc" + kClose, fnVer11Mode, "abc"},
        {kOpen + "abc" + kClose, fnDoubleQuote, kOpen + "abc" + kClose},
        {kOpen + "abc" + kClose, fnNone, kOpen + "abc" + kClose},
        {kOpen + kClose, fnParenthesis, ""},
        {kOpen, fnVer11Mode, kOpen},
        {kOpen + " padded " + kClose, fnParenthesis, " padded "},
        // The file layer takes the outer quotes, the fence the inner ones.
        {"\"\"abc\"\"", fnDoubleQuote, "abc"},
        {"\"\"abc\"\"", fnVer11Mode, "abc"},
        {"\"\"abc\"\"", fnParenthesis, "\"abc\""},
        {"\"abc\"", fnNone, "abc"},
        {"  blanks  ", fnNone, "blanks"},
    };
    for (const auto& r : reads) {
        Store("k=" + r.stored + "\n");
        ini.SetFence(r.fence);
        EXPECT_EQ(ini.ReadStr("S", "k", "x"), r.read) << r.stored << " fence " << r.fence;
    }
}

TEST_F(IniGT, NumbersReadDecimalOrHexAndFallBackToTheDefault) {
    const struct {
        const char* stored;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {"-5", -5},
        {"+3", 3},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"2147483648", 7},
        {"0x100000000", 7},
        {"abc", 7},
        {"12abc", 7},
        {"0x", 7},
        {"", 7},
        {"0x-1", 7},
        {"+-1", 7},
        {"1.5", 7},
    };
    for (const auto& c : cases) {
        Store(std::string("k=") + c.stored + "\n");
        EXPECT_EQ(ini.ReadInt("S", "k", 7), c.value) << c.stored;
        EXPECT_EQ(ini.ReadBool("S", "k", false), c.value != 0 && c.value != 7) << c.stored;
    }
    Store("");
    EXPECT_EQ(ini.ReadInt("S", "k", -9), -9);
    EXPECT_TRUE(ini.ReadBool("S", "k", true));

    ini.WriteInt("S", "i", -123);
    ini.WriteBool("S", "yes", true);
    ini.WriteBool("S", "no", false);
    EXPECT_EQ(Stored("i"), "-123");
    EXPECT_EQ(Stored("yes"), "1");
    EXPECT_EQ(Stored("no"), "0");
    EXPECT_FALSE(ini.ReadBool("S", "no", true));
}

TEST_F(IniGT, HexAndColourKeepEightUpperCaseDigits) {
    ini.WriteHex("S", "minus", -1);
    ini.WriteHex("S", "ff", 255);
    ini.WriteColor("S", "green", 0x00D1FCDC);
    EXPECT_EQ(Stored("minus"), "0xFFFFFFFF");
    EXPECT_EQ(Stored("ff"), "0x000000FF");
    EXPECT_EQ(Stored("green"), "0x00D1FCDC");
    EXPECT_EQ(ini.ReadHex("S", "ff", 0), 255);
    EXPECT_EQ(ini.ReadHex("S", "minus", 0), -1);
    EXPECT_EQ(ini.ReadColor("S", "green", 0), 0x00D1FCDCu);
    EXPECT_EQ(ini.ReadHex("S", "missing", -2), -2);

    const struct {
        const char* stored;
        std::int32_t value;
    } cases[] = {{"$$ff", 255}, {"0x123456789", 0x12345678}, {"0x7", 7}};
    for (const auto& c : cases) {
        Store(std::string("k=") + c.stored + "\n");
        EXPECT_EQ(ini.ReadHex("S", "k", 0), c.value) << c.stored;
    }
    for (const char* bad : {"0x", "ab", "0xZZ", "0x12 34", ""}) {
        Store(std::string("k=") + bad + "\n");
        EXPECT_THROW(ini.ReadHex("S", "k", 0), TIniConvertError) << bad;
        EXPECT_THROW(ini.ReadColor("S", "k", 0), TIniConvertError) << bad;
    }
}

TEST_F(IniGT, FloatsUseAPointAndFifteenDigits) {
    const struct {
        double value;
        const char* stored;
    } cases[] = {{1.5, "1.5"}, {0.1, "0.1"}, {-2, "-2"}, {1.0 / 3, "0.333333333333333"}, {1e20, "1e+20"}};
    for (const auto& c : cases) {
        ini.WriteFloat("S", "f", c.value);
        EXPECT_EQ(Stored("f"), c.stored);
        EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f", 0), std::stod(c.stored));
    }
    ini.WriteDateTime("S", "when", 45292.75);  // 2024-01-01 18:00
    EXPECT_EQ(Stored("when"), "45292.75");
    EXPECT_EQ(ini.ReadDateTime("S", "when", 0), 45292.75);
    EXPECT_EQ(ini.ReadFloat("S", "missing", 2.25), 2.25);
    for (const char* bad : {"1,5", "abc", "", "1.5x"}) {
        Store(std::string("f=") + bad + "\n");
        EXPECT_THROW(ini.ReadFloat("S", "f", 0), TIniConvertError) << bad;
        EXPECT_THROW(ini.ReadDateTime("S", "f", 0), TIniConvertError) << bad;
    }
}

TEST_F(IniGT, ListsStoreACountAndFencedEntries) {
    ini.SetFence(fnDoubleQuote);
    ini.WriteList("S", "Recent", {"a", " b ", ""});
    EXPECT_EQ(ReadFile(dir / "Robot.ini"), "[S]\nRecent.Count=3\nRecent.0=\"a\"\nRecent.1=\" b \"\nRecent.2=\"\"\n");
    std::vector<std::string> list;
    ini.ReadList("S", "Recent", list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", " b ", ""}));

    const struct {
        const char* stored;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } cases[] = {
        {"L.Count=3\n", {"kept"}, {"kept", "", ""}},
        {"L.Count=2\nL.1=second\n", {"x", "y", "z"}, {"x", "second"}},
        {"", {"x", "y"}, {"x", "y"}},
        {"L.Count=-1\n", {"x"}, {}},
        {"L.Count=junk\nL.0=zero\n", {"x"}, {"zero"}},
        {"L.Count=2000000000\nL.0=zero\n", {"x"}, {"zero"}},  // no list is that long
    };
    ini.SetFence(fnNone);
    for (const auto& c : cases) {
        Store(c.stored);
        std::vector<std::string> entries = c.before;
        ini.ReadList("S", "L", entries);
        EXPECT_EQ(entries, c.after) << c.stored;
    }
}

TEST_F(IniGT, FontNamesGoUnfencedAndReadBothEnclosures) {
    ini.SetFence(fnDoubleQuote);
    ini.WriteFont("S", "Font", {"MS Gothic", 10, fsBold | fsUnderline, 0x000000FF});
    EXPECT_EQ(ReadFile(dir / "Robot.ini"),
              "[S]\nFont.Name=MS Gothic\nFont.Size=10\nFont.Style=5\nFont.Color=0x000000FF\n");

    const TFontInfo current{"Current", 8, fsItalic, 0x10};
    const struct {
        std::string stored;
        TFontInfo read;
    } cases[] = {
        {"", current},
        {"F.Name=" + kOpen + "Sans" + kClose + "\n", {"Sans", 8, fsItalic, 0x10}},
        {"F.Name=\"\"Serif\"\"\nF.Size=12\n", {"Serif", 12, fsItalic, 0x10}},
        {"F.Style=15\nF.Color=0x00FF0000\n", {"Current", 8, 15, 0x00FF0000}},
    };
    for (TIniGTFence fence : {fnNone, fnParenthesis}) {
        ini.SetFence(fence);
        for (const auto& c : cases) {
            Store(c.stored);
            TFontInfo font = current;
            ini.ReadFont("S", "F", font);
            EXPECT_EQ(font, c.read) << c.stored;
        }
        EXPECT_EQ(ini.Fence(), fence);
    }
    Store("F.Size=20\nF.Color=0xno\n");
    TFontInfo font = current;
    EXPECT_THROW(ini.ReadFont("S", "F", font), TIniConvertError);
    EXPECT_EQ(font, current);
}

TEST_F(IniGT, WindowGeometryDefaultsToTheWindowsOwnValues) {
    TWinPos pos{100, 200};
    ini.ReadWinPos("S", "Main", pos);
    EXPECT_EQ(pos.X, 100);
    EXPECT_EQ(pos.Y, 200);
    Store("Main.X=-30\n");
    ini.ReadWinPos("S", "Main", pos);
    EXPECT_EQ(pos.X, -30);
    EXPECT_EQ(pos.Y, 200);

    ini.WriteWinSize("S", "Main", {640, 480});
    TWinSize size{1, 2};
    ini.ReadWinSize("S", "Main", size);
    EXPECT_EQ(size.XSize, 640);
    EXPECT_EQ(size.YSize, 480);

    // Under the placement, .XSize and .YSize are the right and bottom edges.
    const TWindowPlacement placement{2, 3, -1, -1, 10, 20, 650, 500};
    ini.WriteWin("S", "W", placement);
    EXPECT_EQ(Stored("W.X"), "10");
    EXPECT_EQ(Stored("W.XSize"), "650");
    EXPECT_EQ(Stored("W.YSize"), "500");
    TWindowPlacement read{};
    ini.ReadWin("S", "W", read);
    EXPECT_EQ(read, placement);

    Store("W.Show=1\nW.YSize=999\n");
    TWindowPlacement partial = placement;
    ini.ReadWin("S", "W", partial);
    EXPECT_EQ(partial, (TWindowPlacement{2, 1, -1, -1, 10, 20, 650, 999}));
}

TEST_F(IniGT, SectionsAndCheck) {
    WriteFile(dir / "Robot.ini", "[TARGET]\nName=\"ROBOTIS\"\nEmpty=\nQuoted=\"\"\nZero=0\n[Sys]\nCOM=ttyUSB0\n");
    EXPECT_TRUE(ini.Check("target", "name"));
    EXPECT_TRUE(ini.Check("TARGET", "Zero"));
    EXPECT_FALSE(ini.Check("TARGET", "Empty"));
    EXPECT_FALSE(ini.Check("TARGET", "Quoted"));
    EXPECT_FALSE(ini.Check("TARGET", "Missing"));
    EXPECT_FALSE(ini.Check("Missing", "Name"));

    std::vector<std::string> strings{"stale"};
    ini.ReadSection("TARGET", strings);
    EXPECT_EQ(strings, (std::vector<std::string>{"Name", "Empty", "Quoted", "Zero"}));
    ini.ReadSectionValues("TARGET", strings);
    EXPECT_EQ(strings, (std::vector<std::string>{"Name=ROBOTIS", "Empty=", "Quoted=", "Zero=0"}));
    ini.ReadSection("Missing", strings);
    EXPECT_TRUE(strings.empty());

    ini.EraseSection("target");
    EXPECT_EQ(ReadFile(dir / "Robot.ini"), "[Sys]\nCOM=ttyUSB0\n");
    EXPECT_EQ(ini.ReadStr("SYS", "com", ""), "ttyUSB0");
}

TEST(IniGTFile, NameAndFolderRuleChooseTheFile) {
    TTempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    const struct {
        TIniGTDefaultDir dir;
        std::string name;
        std::filesystem::path expected;
    } cases[] = {
        {ddApplication, "Robot.ini", platform::ProgramFolder() / "Robot.ini"},
        {ddWindows, "Robot.ini", config / "Robot.ini"},
        {ddNone, "Robot.ini", config / "Robot.ini"},
        {ddApplication, "conf/Robot.ini", "conf/Robot.ini"},
        {ddWindows, "/etc/robot/Robot.ini", "/etc/robot/Robot.ini"},
    };
    for (const auto& c : cases) {
        TIniGT ini;
        ini.SetFileName(c.name);
        ini.SetDefaultDir(c.dir);
        EXPECT_EQ(ini.IniFileName(), c.expected) << c.name << " " << c.dir;
        EXPECT_EQ(ini.FileName(), c.name);
    }

    TIniGT ini;
    ini.SetDefaultDir(ddWindows);
    ini.SetFileName("Robot.ini");
    ini.WriteStr("S", "k", "v");
    EXPECT_EQ(ReadFile(config / "Robot.ini"), "[S]\nk=v\n");
    unsetenv("XDG_CONFIG_HOME");
}

TEST(IniGTFile, DefaultNameFollowsTheProgramFile) {
    EXPECT_EQ(DefaultIniFileName("ROBOT.EXE"), "Robot.ini");
    EXPECT_EQ(DefaultIniFileName("/opt/robot/bin/dbserver"), "Dbserver.ini");
    EXPECT_EQ(DefaultIniFileName("My.Tool.bin"), "My.tool.ini");
    EXPECT_EQ(DefaultIniFileName("9LIVES"), "9lives.ini");

    TIniGT ini;
    ini.Loaded();
    EXPECT_EQ(ini.FileName(), DefaultIniFileName(platform::ProgramFileName()));
    EXPECT_EQ(ini.IniFileName(), platform::ProgramFolder() / ini.FileName());

    TIniGT named;
    named.SetFileName("given.ini");
    named.Loaded();
    EXPECT_EQ(named.FileName(), "given.ini");
}

}  // namespace
