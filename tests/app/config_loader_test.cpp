#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "common/memory_log_box.h"
#include "config_loader.h"
#include "target_write.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The port list and baud field as the loading sees them.
class TTestView : public TConfigView {
public:
    int PortEntryCount() const override { return static_cast<int>(names.size()); }
    std::string PortEntryName(int index) const override { return names.at(static_cast<std::size_t>(index)); }
    void SelectPortEntry(int index) override { selected = index; }
    void SetBaudText(const std::string& text) override { baud = text; }

    std::vector<std::string> names{"ttyS0", "ttyUSB0", "NETWORK"};
    int selected = 99;  // as a previous target left it
    std::string baud = "previous";
};

// Every text exactly as the loading hands it to the log.
class TRecordingLog : public TLog {
public:
    void DoAddLine(std::string_view buff) override { texts.emplace_back(buff); }
    std::vector<std::string> texts;
};

std::string Device(const std::string& id, const std::string& min, const std::string& mid, const std::string& max,
                   const std::string& gain) {
    return "<device><ID>" + id + "</ID><Name>X</Name><OperatingRange><min>" + min + "</min><mid>" + mid +
           "</mid><max>" + max +
           "</max></OperatingRange>"
           "<ConversionGainOfAngle>" +
           gain + "</ConversionGainOfAngle></device>";
}

std::string Doc(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>" + body + "</root>";
}

class ConfigLoading : public testing::Test {
protected:
    ConfigLoading() {
        // Leftovers of an earlier load, to see what the loading replaces.
        table.ids.fill(42);
        table.minpos.fill(9);
        table.centerpos.fill(9);
        table.maxpos.fill(9);
        table.ConversionGainOfAngle.fill(9.5);
    }

    TConfigLoadResult Load(const std::string& base = "osprey") {
        return LoadTargetConfig(base, folder.Path(), outline, view, table, log);
    }
    void Write(const std::string& xml, const std::string& file = "arm_kondo.xml") { WriteFile(folder / file, xml); }

    TTempDir folder;
    TDocumentOutline outline;
    TTestView view;
    TDeviceTable table;
    TRecordingLog log;
};

TEST(TargetFileName, ByRememberedDriverBaseName) {
    EXPECT_EQ(TargetFileNameOf("petrel"), "arm_robotis.xml");
    EXPECT_EQ(TargetFileNameOf("heron"), "arm_futaba.xml");
    EXPECT_EQ(TargetFileNameOf("plover"), "arm_gosim.xml");
    EXPECT_EQ(TargetFileNameOf("osprey"), "arm_kondo.xml");
    EXPECT_EQ(TargetFileNameOf("egret"), "arm_kondo_b3m.xml");
    EXPECT_EQ(TargetFileNameOf("petrel2"), "");
    EXPECT_EQ(TargetFileNameOf("OSPREY"), "");
    EXPECT_EQ(TargetFileNameOf(""), "");
}

// The file as the editor writes it, read by the server, through the real log.
TEST_F(ConfigLoading, TwoDevicesGiveTenLogLines) {
    const std::vector<TTargetDeviceRow> rows = {
        {"1", "AX-12", "0", "512", "1023", "3.413333"},
        {"2", "MX-28", "0", "2048", "4095", "11.377778"},
    };
    pugi::xml_document document;
    BuildTargetDocument(document, SeriesTable[0], "ttyusb0", "1000000", rows);
    SaveTargetDocument(document, folder / "arm_robotis.xml");

    TMemoryLogBox box;
    TSysLogCore core({"dbserver.ini", "LOG", 1000, false}, &box, nullptr, folder.Path());
    const TConfigLoadResult result = LoadTargetConfig("petrel", folder.Path(), outline, view, table, core);

    EXPECT_EQ(result.status, TConfigLoadStatus::Loaded);
    EXPECT_EQ(result.message, "");
    EXPECT_THAT(box.lines, ElementsAre(" ID=1 Assigned ids[0]=1\r", " OperatingRange.minpos=0\r",
                                       " OperatingRange.centerpos=512\r", " OperatingRange.maxpos=1023\r",
                                       " ConversionGainOfAngle=3.413333\r", " ID=2 Assigned ids[1]=2\r",
                                       " OperatingRange.minpos=0\r", " OperatingRange.centerpos=2048\r",
                                       " OperatingRange.maxpos=4095\r", " ConversionGainOfAngle=11.377778\r"));
    EXPECT_EQ(table.ids[0], 1);
    EXPECT_EQ(table.maxpos[0], 1023);
    EXPECT_EQ(table.ConversionGainOfAngle[0], 3.413333);
    EXPECT_EQ(table.ids[1], 2);
    EXPECT_EQ(table.centerpos[1], 2048);
    EXPECT_EQ(table.ConversionGainOfAngle[1], 11.377778);
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(view.baud, "1000000");
    EXPECT_EQ(outline.Text(0), "root");
}

TEST_F(ConfigLoading, LaterSlotsAreEmptiedAndKeepTheirOtherValues) {
    Write(Doc("<components>" + Device("5", "1", "2", "3", "4.5") + Device("6", "1", "2", "3", "4.5") +
              Device("7", "-3", "0", "3", "-10") + "</components>"));
    ASSERT_EQ(Load().status, TConfigLoadStatus::Loaded);
    EXPECT_EQ(log.texts.size(), 3u * 6u);
    EXPECT_EQ(log.texts.back(), " ConversionGainOfAngle=-10\r\n");
    EXPECT_EQ(table.ids[2], 7);
    EXPECT_EQ(table.minpos[2], -3);
    EXPECT_EQ(table.ConversionGainOfAngle[2], -10);
    for (int i = 3; i < TDeviceTable::kSlots; ++i) {
        ASSERT_EQ(table.ids[i], -1) << i;
        ASSERT_EQ(table.minpos[i], 9) << i;
        ASSERT_EQ(table.ConversionGainOfAngle[i], 9.5) << i;
    }
    EXPECT_EQ(view.selected, 99) << "no ifname leaves the selection";
    EXPECT_EQ(view.baud, "previous") << "no baudrate leaves the field";
}

TEST_F(ConfigLoading, IdThatIsNotAnIntegerStopsAfterItsText) {
    Write(Doc(Device("1", "1", "2", "3", "4") + Device("x1", "1", "2", "3", "4") + Device("3", "1", "2", "3", "4")));
    const TConfigLoadResult result = Load();
    EXPECT_EQ(result.status, TConfigLoadStatus::Failed);
    EXPECT_THAT(result.message, HasSubstr("'x1'"));
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts.back(), " ID=x1");
    EXPECT_EQ(log.texts.size(), 7u);
    EXPECT_EQ(table.ids[0], 1);
    EXPECT_EQ(table.ids[1], -1);
    EXPECT_EQ(table.minpos[1], 9);
    EXPECT_EQ(table.ids[2], 42) << "slots after the stop are not touched";
}

// A stop after a slot's ID leaves that slot empty: no goal may be sent
// within a range that is only half read.
TEST_F(ConfigLoading, StopInsideARangeEmptiesItsSlotAndKeepsTheSlotsBefore) {
    Write(Doc(Device("1", "10", "mid", "30", "4")));
    const TConfigLoadResult result = Load();
    EXPECT_EQ(result.status, TConfigLoadStatus::Failed);
    EXPECT_THAT(result.message, HasSubstr("'mid'"));
    EXPECT_EQ(table.ids[0], -1);
    EXPECT_EQ(table.minpos[0], 10);
    EXPECT_EQ(table.centerpos[0], 9);
    EXPECT_EQ(log.texts.back(), " OperatingRange.minpos=10\r\n");

    std::filesystem::copy_file(std::filesystem::path(TARGETFILE_FIXTURES) / "kondo_mid_not_a_number.xml",
                               folder / "arm_kondo.xml", std::filesystem::copy_options::overwrite_existing);
    const TConfigLoadResult fixture = Load();
    EXPECT_EQ(fixture.status, TConfigLoadStatus::Failed);
    EXPECT_THAT(fixture.message, HasSubstr("'centre'"));
    EXPECT_EQ(table.ids[0], 1);
    EXPECT_EQ(table.maxpos[0], 11500);
    EXPECT_EQ(table.ids[1], -1);
    EXPECT_EQ(table.ids[2], 42) << "slots after the stop are not touched";
    EXPECT_EQ(log.texts.back(), " OperatingRange.minpos=4700\r\n");

    Write(Doc(Device("1", "10", "20", "30", "3,5")));
    EXPECT_THAT(Load().message, HasSubstr("'3,5'")) << "the decimal separator is always '.'";
    EXPECT_EQ(table.ids[0], -1) << "a stop at the gain empties the slot too";
    Write(Doc(Device("1", "10", "20", "30", "")));
    EXPECT_EQ(Load().status, TConfigLoadStatus::Failed) << "an empty gain is no number";
    Write(Doc(Device("1", "10", "20", "30", "4") + "<device><ID>2</ID><OperatingRange><min>1</min>"
                                                   "</OperatingRange></device>"));
    EXPECT_EQ(Load().status, TConfigLoadStatus::Failed) << "a range without its second child";
    EXPECT_EQ(table.ids[0], 1);
    EXPECT_EQ(table.ids[1], -1);
}

TEST_F(ConfigLoading, MissingRangeOrGainGivesZeroWithoutALogLine) {
    Write(
        Doc("<device><ID>-1</ID><ConversionGainOfAngle>2.5</ConversionGainOfAngle></device>"
            "<device><ID>4</ID><OperatingRange><min>1</min><mid>2</mid><max>3</max>"
            "</OperatingRange></device>"));
    ASSERT_EQ(Load().status, TConfigLoadStatus::Loaded);
    // Slot 0 takes the second device's range (the scan is not bounded by
    // "device"); no gain follows it, and slot 1 finds no more ID.
    EXPECT_THAT(log.texts, ElementsAre(" ID=-1", " Assigned ids[0]=-1\r\n", " OperatingRange.minpos=1\r\n",
                                       " OperatingRange.centerpos=2\r\n", " OperatingRange.maxpos=3\r\n"));
    EXPECT_EQ(table.ids[0], -1);
    EXPECT_EQ(table.maxpos[0], 3);
    EXPECT_EQ(table.ConversionGainOfAngle[0], 0);
    EXPECT_EQ(table.ids[1], -1);

    Write(Doc("<device><ID>4</ID></device>"));
    log.texts.clear();
    ASSERT_EQ(Load().status, TConfigLoadStatus::Loaded);
    EXPECT_THAT(log.texts, ElementsAre(" ID=4", " Assigned ids[0]=4\r\n"));
    EXPECT_EQ(table.minpos[0], 0);
    EXPECT_EQ(table.centerpos[0], 0);
    EXPECT_EQ(table.maxpos[0], 0);
}

TEST_F(ConfigLoading, MissingFileKeepsThePreviousTarget) {
    Write(Doc("<ifname>ttyS0</ifname><baudrate>115200</baudrate>" + Device("1", "1", "2", "3", "4")));
    ASSERT_EQ(Load("osprey").status, TConfigLoadStatus::Loaded);
    const TDeviceTable before = table;
    view.selected = 7;
    log.texts.clear();

    const TConfigLoadResult result = Load("heron");
    EXPECT_EQ(result.status, TConfigLoadStatus::FileMissing);
    EXPECT_EQ(result.message, "Cannot load XML file.");
    EXPECT_EQ(table.ids, before.ids);
    EXPECT_EQ(table.maxpos, before.maxpos);
    EXPECT_EQ(table.ConversionGainOfAngle, before.ConversionGainOfAngle);
    EXPECT_EQ(view.selected, 7);
    EXPECT_EQ(view.baud, "115200");
    // Where the file belongs, for a first start in an empty data folder.
    EXPECT_EQ(result.path, folder / "arm_futaba.xml");
    EXPECT_THAT(log.texts,
                testing::ElementsAre("TargetChange> " + result.path.string() + ": No such file or directory\r\n"));
    EXPECT_TRUE(outline.Empty()) << "the tree is cleared";
}

// What stands at the file's path but is no regular file cannot be loaded
// like a missing file, never blocks the loading, and the log tells why.
TEST_F(ConfigLoading, WhatIsNoRegularFileCannotBeLoadedAndIsLogged) {
    const std::filesystem::path path = folder / "arm_kondo.xml";
    struct TCase {
        const char* what;
        std::function<void()> prepare;
    };
    int writer = -1;
    const TCase cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(path); }},
        // With a writer the FIFO opens at once; without one an open waits.
        {"a FIFO with a writer",
         [&] {
             ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
             writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
             ASSERT_GE(writer, 0);
         }},
        {"a FIFO without a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.prepare();
        log.texts.clear();
        const TConfigLoadResult result = Load();
        if (writer >= 0) close(writer);
        writer = -1;
        ASSERT_EQ(result.status, TConfigLoadStatus::FileMissing) << result.message;
        EXPECT_EQ(result.message, "Cannot load XML file.");
        EXPECT_EQ(result.detail, path.string() + ": not a regular file");
        EXPECT_THAT(log.texts, ElementsAre("TargetChange> " + result.detail + "\r\n"));
        EXPECT_EQ(table.ids[0], 42);
        EXPECT_EQ(view.selected, 99);
        EXPECT_TRUE(outline.Empty());
    }
}

// A target file that others could have written, or one far too large to be
// a robot's, is not taken; the detail says why.
TEST_F(ConfigLoading, AFileOthersCouldChangeOrAHugeFileIsRefusedWithTheReason) {
    const std::filesystem::path path = folder / "arm_kondo.xml";
    const struct {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        std::uintmax_t size;  // 0: as written
        std::string reason;
    } cases[] = {
        {"a folder all can write", 0777, 0644, 0,
         "folder " + folder.Path().string() + " can be written by other users (mode 0777)"},
        {"a file all can write", 0700, 0666, 0, "can be written by other users (mode 0666)"},
        // Sparse: large without the disk space.
        {"a file over 16 MB", 0700, 0644, 100u << 20, "larger than 16 MB (104857600 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(Doc(Device("1", "1", "2", "3", "4")));
        if (c.size != 0) std::filesystem::resize_file(path, c.size);
        ASSERT_EQ(chmod(folder.Path().c_str(), c.folderMode), 0);
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        log.texts.clear();
        const TConfigLoadResult result = Load();
        ASSERT_EQ(chmod(folder.Path().c_str(), 0700), 0);
        ASSERT_EQ(result.status, TConfigLoadStatus::FileMissing);
        EXPECT_EQ(result.detail, path.string() + ": " + c.reason);
        EXPECT_THAT(log.texts, ElementsAre("TargetChange> " + result.detail + "\r\n"));
        EXPECT_EQ(table.ids[0], 42);
    }
}

TEST_F(ConfigLoading, LongValuesAreQuotedInPart) {
    // A number with many leading zeros is still the number.
    const std::string longOne = std::string(300, '0') + "1";
    Write(Doc(Device("1", longOne, "2", "3", "4") + Device(std::string(300, 'x'), "1", "2", "3", "4")));
    const TConfigLoadResult result = Load();
    EXPECT_EQ(result.status, TConfigLoadStatus::Failed);
    EXPECT_EQ(table.minpos[0], 1);
    EXPECT_THAT(log.texts, testing::Contains(" OperatingRange.minpos=" + std::string(200, '0') + "...\r\n"));
    EXPECT_THAT(log.texts, testing::Contains(" ID=" + std::string(200, 'x') + "..."));
    EXPECT_EQ(result.message, "'" + std::string(200, 'x') + "...' is not a valid integer value");
}

// The file is read by an account that may not read it: as root in a child
// that becomes "nobody".
TEST_F(ConfigLoading, UnreadableFileCannotBeLoadedAndNamesThePermission) {
    const std::filesystem::path path = folder / "arm_kondo.xml";
    Write(Doc(Device("1", "1", "2", "3", "4")));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const auto check = [&] {
        const TConfigLoadResult result = Load();
        return result.status == TConfigLoadStatus::FileMissing && result.message == kCannotLoadXmlFile &&
               result.detail == path.string() + ": Permission denied" && table.ids[0] == 42 &&
               log.texts == std::vector<std::string>{"TargetChange> " + result.detail + "\r\n"};
    };
    if (geteuid() != 0) {
        if (access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "the file stays readable to this account";
        EXPECT_TRUE(check());
        return;
    }
    constexpr uid_t kNobody = 65534;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: loaded otherwise, 2: could not switch user";
}

TEST_F(ConfigLoading, NoFileNameOnlyClearsTheOutline) {
    Write(Doc(Device("1", "1", "2", "3", "4")));
    ASSERT_EQ(Load().status, TConfigLoadStatus::Loaded);
    const auto ids = table.ids;
    const TConfigLoadResult result = Load("unknown");
    EXPECT_EQ(result.status, TConfigLoadStatus::NoFile);
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(outline.Empty());
    EXPECT_EQ(table.ids, ids);
}

// The message names the file and the line; the text that is no UTF-8 would
// otherwise reach the log as it stands, and the bytes the parser makes of a
// reference beyond Unicode would be the port's name.
TEST_F(ConfigLoading, FileThatIsNotWellFormedChangesNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"<root>\n<device><ID>1</ID></root>", "arm_kondo.xml, line 2: start-end tags mismatch"},
        {"<root>\n<device><ID>1</ID><Name>\xC4</Name></device></root>",
         "arm_kondo.xml, line 2: text is not valid UTF-8"},
        {"<root>\n<interface>\n<ifname>c&#132147483647;om3</ifname></interface></root>",
         "arm_kondo.xml, line 3: character reference &#132147483647; is not a legal XML character"},
    };
    for (const auto& [text, message] : cases) {
        Write(text);
        const TConfigLoadResult result = Load();
        EXPECT_EQ(result.status, TConfigLoadStatus::Failed);
        EXPECT_EQ(result.message, message);
        EXPECT_EQ(table.ids[0], 42);
        EXPECT_TRUE(outline.Empty());
        EXPECT_TRUE(log.texts.empty());
    }
}

TEST_F(ConfigLoading, WithoutDeviceTheTableStays) {
    Write(
        Doc("<interface><ifname>network</ifname><baudrate>localhost:11101</baudrate></interface>"
            "<components/>"));
    ASSERT_EQ(Load().status, TConfigLoadStatus::Loaded);
    EXPECT_EQ(view.selected, 2);
    EXPECT_EQ(view.baud, "localhost:11101");
    EXPECT_EQ(table.ids[0], 42);
    EXPECT_TRUE(log.texts.empty());
}

TEST_F(ConfigLoading, ThreeHundredDevicesFill256Slots) {
    std::string body;
    for (int i = 0; i < 300; ++i) body += Device(std::to_string(i + 1), "1", "2", "3", "4");
    Write(Doc(body));
    ASSERT_EQ(Load().status, TConfigLoadStatus::Loaded);
    for (int i = 0; i < TDeviceTable::kSlots; ++i) ASSERT_EQ(table.ids[i], i + 1) << i;
    EXPECT_EQ(log.texts.size(), 256u * 6u);
    EXPECT_EQ(log.texts[255 * 6], " ID=256");
}

struct PortCase {
    const char* ifname;
    int selected;
};

TEST_F(ConfigLoading, IfnameSelectsThePortEntryOfAnyLetterCase) {
    const PortCase cases[] = {
        {"ttyusb0", 1}, {"TTYS0", 0}, {"network", 2}, {"NETWORK", 2}, {"COM3", -1}, {"ttyUSB", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        Write(Doc(std::string("<ifname>") + c.ifname + "</ifname>"));
        view.selected = 99;
        ASSERT_EQ(Load().status, TConfigLoadStatus::Loaded);
        EXPECT_EQ(view.selected, c.selected) << c.ifname;
    }
    view.names.clear();
    Write(Doc("<ifname>ttyS0</ifname>"));
    Load();
    EXPECT_EQ(view.selected, -1) << "an empty port list";
}

}  // namespace
