#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "target_test_util.h"
#include "target_write.h"

namespace {

const TBaseDllInfo& Kondo() { return SeriesTable[3]; }

const std::vector<TTargetDeviceRow> kTwoKondoDevices = {
    {"1", "KRS4034HV", "3500", "7500", "11500", "29.629630"},
    {"2", "KRS6003HV", "4700", "7500", "10300", "29.62963"},
};

std::string TextOf(const TBaseDllInfo& series, const std::string& ifname, const std::string& baudrate,
                   const std::vector<TTargetDeviceRow>& rows) {
    pugi::xml_document document;
    BuildTargetDocument(document, series, ifname, baudrate, rows);
    return TargetDocumentText(document);
}

TEST(WriteTarget, LayoutEqualsTheExpectedFile) {
    EXPECT_EQ(TextOf(Kondo(), "COM3", "115200", kTwoKondoDevices),
              ReadFile(std::filesystem::path(TARGETFILE_FIXTURES) / "kondo_two_devices.xml"));
}

TEST(WriteTarget, ReadBackGivesEveryValueAsWritten) {
    const std::vector<TTargetDeviceRow> rows = {
        {"0", "AX-12", "0", "512", "1023", "3.413333"},
        {"05", "a<b & \"c\" 'd'>", "-1", " 2 ", "3x", "1e3"},
        {"7", "", "", "", "", ""},
        {"253", "\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x9C", "10", "20", "30", "-10.000000"},
    };
    TDocumentOutline outline = OutlineOf(TextOf(SeriesTable[0], "ttyUSB0", "1,000,000", rows));
    const TEditorTargetTexts texts = ReadEditorTarget(outline);
    ASSERT_EQ(texts.error, "");
    EXPECT_EQ(texts.ifname, "ttyUSB0");
    EXPECT_EQ(texts.baudrate, "1,000,000");
    ASSERT_EQ(texts.devices.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& device = texts.devices[i];
        EXPECT_EQ(device.ID, rows[i].ID);
        EXPECT_EQ(device.Name, rows[i].Name);
        EXPECT_EQ(device.Range[0], rows[i].RangeMin);
        EXPECT_EQ(device.Range[1], rows[i].RangeMid);
        EXPECT_EQ(device.Range[2], rows[i].RangeMax);
        EXPECT_EQ(device.GainOfAngle, rows[i].GainOfAngle);
    }
    // The driver names come from the series, not from anything loaded.
    EXPECT_EQ(ValueOf(outline, outline.FindFirstNode("file32bit")), "petrel2_x32.dll");
    EXPECT_EQ(ValueOf(outline, outline.FindFirstNode("writesync")), "DX_WriteSyncData");
    EXPECT_EQ(ValueOf(outline, outline.FindFirstNode("RepeatCount")), "inf");
}

TEST(SaveTarget, ReplacesTheFileWhole) {
    TTempDir dir;
    const auto path = dir / "arm_kondo.xml";
    WriteFile(path, std::string(100000, 'x'));
    pugi::xml_document document;
    BuildTargetDocument(document, Kondo(), "COM3", "115200", kTwoKondoDevices);
    SaveTargetDocument(document, path);
    EXPECT_EQ(ReadFile(path), TargetDocumentText(document));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(SaveTarget, FailedSaveKeepsWhatWasThere) {
    TTempDir dir;
    pugi::xml_document document;
    BuildTargetDocument(document, Kondo(), "COM3", "115200", kTwoKondoDevices);
    EXPECT_THROW(SaveTargetDocument(document, dir / "missing" / "arm_kondo.xml"), TTargetFileError);

    // A folder in the file's place cannot be replaced by it.
    const auto path = dir / "arm_kondo.xml";
    std::filesystem::create_directory(path);
    WriteFile(path / "inside", "kept");
    EXPECT_THROW(SaveTargetDocument(document, path), TTargetFileError);
    EXPECT_EQ(ReadFile(path / "inside"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1)
        << "no half-written file left behind";
}

}  // namespace
