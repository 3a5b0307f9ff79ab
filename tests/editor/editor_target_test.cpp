#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include "common/temp_dir.h"
#include "common/other_user.h"
#include "editor_target.h"

namespace {

constexpr std::size_t kDynamixel = 0;
constexpr std::size_t kKondo = 3;

std::string Device(const std::string& id, const std::string& name, const std::string& min, const std::string& max,
                   const std::string& gain) {
    return "<device><ID>" + id + "</ID><Name>" + name + "</Name><OperatingRange><min>" + min + "</min><mid>" + min +
           "</mid><max>" + max + "</max></OperatingRange><ConversionGainOfAngle>" + gain +
           "</ConversionGainOfAngle></device>";
}

struct TLoaded {
    pugi::xml_document document;
    TDocumentOutline outline;
};

void Load(TLoaded& loaded, const std::string& devices) {
    ParseTargetText("<root><components>" + devices + "</components></root>", loaded.document);
    loaded.outline.Build(loaded.document);
}

TEST(SelectFileDevice, LimitsComeFromTheFileDeviceAtTheRow) {
    TLoaded file;
    Load(file, Device("1", "AX-12", "0", "1023", "3.413333") + Device("2", "EX-106+", "10", "4000", "16.323928") +
                   Device("3", "XL-320", "0", "1023", "3.41") + Device("4", "MX-28", "0", "4095", "-11.377778"));
    TBaseActuatorInfo selected{};

    SelectFileDevice(file.outline, kDynamixel, 1, selected);
    EXPECT_EQ(selected.id, 2);
    EXPECT_EQ(selected.Name, "EX-106+");
    EXPECT_EQ(selected.RangeMin, 10);
    EXPECT_EQ(selected.RangeMax, 4000);
    EXPECT_DOUBLE_EQ(selected.Conversion.GainOfAngle, 16.323928);
    EXPECT_EQ(selected.LimitMin, 0);
    EXPECT_EQ(selected.LimitMax, 4095);

    SelectFileDevice(file.outline, kDynamixel, 0, selected);
    EXPECT_EQ(selected.Name, "AX-12");
    EXPECT_EQ(selected.LimitMax, 1023);

    // A model the catalogue lacks leaves the limits of the previous selection.
    SelectFileDevice(file.outline, kDynamixel, 2, selected);
    EXPECT_EQ(selected.Name, "XL-320");
    EXPECT_EQ(selected.LimitMax, 1023);
    SelectFileDevice(file.outline, kDynamixel, 3, selected);
    EXPECT_EQ(selected.LimitMax, 4095);
    EXPECT_DOUBLE_EQ(selected.Conversion.GainOfAngle, -11.377778);

    // A row beyond the file's devices changes nothing at all.
    SelectFileDevice(file.outline, kDynamixel, 4, selected);
    SelectFileDevice(file.outline, kDynamixel, 200, selected);
    EXPECT_EQ(selected.id, 4);
    EXPECT_EQ(selected.Name, "MX-28");

    // Names are looked up in the chosen series' catalogue only, exactly.
    TBaseActuatorInfo kondo{};
    SelectFileDevice(file.outline, kKondo, 0, kondo);
    EXPECT_EQ(kondo.Name, "AX-12");
    EXPECT_EQ(kondo.LimitMax, 0);
    TLoaded lower;
    Load(lower, Device("1", "mx-28", "0", "4095", "11.377778"));
    SelectFileDevice(lower.outline, kDynamixel, 0, selected);
    EXPECT_EQ(selected.Name, "mx-28");
    EXPECT_EQ(selected.LimitMax, 4095);  // still MX-28's, from before
    SelectFileDevice(file.outline, kDynamixel, 0, selected);
    SelectFileDevice(lower.outline, kDynamixel, 0, selected);
    EXPECT_EQ(selected.LimitMax, 1023);  // AX-12's, not MX-28's
}

TEST(SelectFileDevice, ValueThatIsNoNumberThrowsAndChangesNothing) {
    const std::string cases[] = {
        Device("x1", "AX-12", "0", "1023", "3.4"),
        Device("1", "AX-12", "1.5", "1023", "3.4"),
        Device("1", "AX-12", "0", "", "3.4"),
        Device("1", "AX-12", "0", "1023", "fast"),
        // A range without its third child.
        "<device><ID>1</ID><Name>AX-12</Name><OperatingRange><min>0</min><mid>1</mid>"
        "</OperatingRange></device>",
    };
    for (const std::string& device : cases) {
        TLoaded file;
        Load(file, device);
        TBaseActuatorInfo selected{};
        selected.id = 9;
        selected.Name = "RX-28";
        selected.LimitMax = 77;
        EXPECT_THROW(SelectFileDevice(file.outline, kDynamixel, 0, selected), TTargetFileError) << device;
        EXPECT_EQ(selected.id, 9) << device;
        EXPECT_EQ(selected.Name, "RX-28") << device;
        EXPECT_EQ(selected.LimitMax, 77) << device;
    }
}

TEST(SelectModel, CopiesTheEntryAndKeepsTheId) {
    TBaseActuatorInfo selected{};
    selected.id = 7;
    ASSERT_TRUE(SelectModel(kKondo, 5, selected));
    EXPECT_EQ(selected.id, 7);
    EXPECT_EQ(selected.Name, "KRS6003HV");
    EXPECT_EQ(selected.RangeMin, 4700);
    EXPECT_EQ(selected.RangeMid, 7500);
    EXPECT_EQ(selected.RangeMax, 10300);
    EXPECT_EQ(selected.LimitMin, 3500);
    EXPECT_EQ(selected.LimitMax, 11500);
    EXPECT_DOUBLE_EQ(selected.Conversion.GainOfAngle, 29.62963);

    // An index the series' catalogue does not have (a list left from another
    // series) changes nothing.
    EXPECT_FALSE(SelectModel(2, 1, selected));
    EXPECT_FALSE(SelectModel(kKondo, -1, selected));
    EXPECT_FALSE(SelectModel(SeriesTable.size(), 0, selected));
    EXPECT_EQ(selected.Name, "KRS6003HV");
}

// Only nothing at all under the name is a series without a file; what
// cannot be read says why. Root reads everything, so root checks as another
// account.
TEST(ReadEditorTargetText, WhatCannotBeReadSaysWhy) {
    TTempDir dir;
    const std::filesystem::path closed = dir / "closed";
    std::filesystem::create_directory(closed);
    WriteFile(closed / "arm_kondo.xml", "<root/>");
    const std::filesystem::path unreadable = dir / "arm_kondo.xml";
    WriteFile(unreadable, "<root/>");
    WriteFile(dir / "arm_gosim.xml", "<root/>");
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);

    const auto refusal = [](const std::filesystem::path& path) -> std::string {
        try {
            const auto text = ReadEditorTargetText(path);
            return text ? "read " + *text : "missing";
        } catch (const TTargetFileUnreadable& error) {
            return error.what();
        }
    };
    const auto check = [&] {
        if (refusal(dir / "arm_gosim.xml") != "read <root/>") return 1;
        if (refusal(dir / "arm_robotis.xml") != "missing") return 2;
        if (refusal(unreadable) != unreadable.string() + ": Permission denied") return 3;
        if (refusal(closed / "arm_kondo.xml") != (closed / "arm_kondo.xml").string() + ": Permission denied") return 4;
        return 0;
    };
    const int failed = geteuid() == 0 ? AsOtherUser(check) : check();
    ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
    EXPECT_EQ(failed, 0) << "-1: could not become another user; else the check that failed";
}

TEST(SaveTargetRows, FailureNamesTheFileAndLeavesNothingBehind) {
    TTempDir dir;
    // A folder in the file's place cannot be replaced by a file.
    std::filesystem::create_directory(dir / "arm_kondo.xml");
    const std::vector<TDeviceRow> rows{{"1", "KRS4034HV", "3500", "7500", "11500", "29.629630"}};
    try {
        SaveTargetRows(dir / "arm_kondo.xml", SeriesTable[kKondo], "ttyUSB0", "115200", rows);
        FAIL() << "saved over a folder";
    } catch (const TTargetFileError& error) {
        EXPECT_NE(std::string(error.what()).find("arm_kondo.xml"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "arm_kondo.xml"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
