#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "driver_api.h"
#include "library_loader.h"
#include "program_path.h"
#include "stand_in_access.h"

namespace {

namespace fs = std::filesystem;

// Every test starts and ends with no driver bound, in a current folder of
// its own: the loader must find drivers beside the program, never there.
class DriverApiTest : public testing::Test {
protected:
    void SetUp() override {
        UnloadDriver();
        previousFolder = fs::current_path();
        fs::current_path(currentFolder.Path());
    }
    void TearDown() override {
        UnloadDriver();
        fs::current_path(previousFolder);
    }

    TTempDir currentFolder;
    fs::path previousFolder;
};

std::set<std::string> AllEntries() {
    std::set<std::string> names;
    ForEachDriverEntry(DriverApi, [&](std::string_view name, bool, auto&) { names.emplace(name); });
    return names;
}

std::set<std::string> AbsentEntries() {
    std::set<std::string> names;
    ForEachDriverEntry(DriverApi, [&](std::string_view name, bool, auto& entry) {
        if (entry == nullptr) names.emplace(name);
    });
    return names;
}

// Whether the system still holds `file` loaded; asked without loading it.
bool IsResident(const fs::path& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

struct TBindCase {
    std::string what;
    std::string base;
    std::string prefix;
    bool bound;                     // BindDriver's result
    std::string file;               // loaded from beside the program; "" = nothing loaded
    std::string baseName;           // DriverBaseName afterwards
    std::string prefixName;         // DriverPrefix afterwards
    std::set<std::string> missing;  // entries absent while loaded
};

std::vector<TBindCase> BindCases() {
    const std::string suffix = DRIVER_FILE_SUFFIX;
    std::vector<TBindCase> cases = {
        {"petrel stand-in", "petrel", "DX_", true, "petrel" + suffix, "petrel", "DX_", {}},
        {"heron stand-in", "heron", "RS_", true, "heron" + suffix, "heron", "RS_", {}},
        {"plover stand-in", "plover", "GS_", true, "plover" + suffix, "plover", "GS_", {}},
        {"egret stand-in", "egret", "B3M_", true, "egret" + suffix, "egret", "B3M_", {}},
        {"optional entries missing",
         "petrel_no_optional",
         "DX_",
         true,
         "petrel_no_optional" + suffix,
         "petrel_no_optional",
         "DX_",
         {"Ping2", "Reset"}},
        {"blanks around the base: kept in the file name, trimmed in the remembered one",
         " petrel ",
         "DX_",
         true,
         " petrel " + suffix,
         "petrel",
         "DX_",
         {}},
        {"control characters around the base: no such file", "\tpetrel\r\n", "DX_", false, "", "petrel", "DX_", {}},
        {"blanks around the prefix: looked up as passed", "petrel", " DX_\t", false, "petrel" + suffix, "petrel", "DX_",
         AllEntries()},
        {"only the other word size's file exists", "wrong_suffix", "DX_", false, "", "wrong_suffix", "DX_", {}},
        {"missing library", "no_such_driver", "XX_", false, "", "no_such_driver", "XX_", {}},
    };
    ForEachDriverEntry(DriverApi, [&](std::string_view name, bool required, auto&) {
        if (!required) return;
        std::string lower(name);
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        cases.push_back({"required entry " + std::string(name) + " missing",
                         "missing_" + lower,
                         "DX_",
                         false,
                         "missing_" + lower + suffix,
                         "missing_" + lower,
                         "DX_",
                         {std::string(name)}});
    });
    return cases;
}

TEST_F(DriverApiTest, BindsAndUnloadsEachVariantAsTheCaseSays) {
    for (const auto& c : BindCases()) {
        SCOPED_TRACE(c.what);
        // Names from an earlier bind, so the case shows they are replaced.
        ASSERT_TRUE(BindDriver("heron", "RS_"));
        UnloadDriver();

        EXPECT_EQ(BindDriver(c.base, c.prefix), c.bound);
        EXPECT_EQ(DriverApi.DriverBaseName, c.baseName);
        EXPECT_EQ(DriverApi.DriverPrefix, c.prefixName);
        const bool loaded = !c.file.empty();
        EXPECT_EQ(IsDriverBound(), loaded);
        const fs::path path = DriverApi.hModule.Path();
        if (loaded) {
            EXPECT_EQ(path.filename(), c.file);
            EXPECT_TRUE(fs::equivalent(path.parent_path(), platform::ProgramFolder())) << path;
            EXPECT_EQ(AbsentEntries(), c.missing);
        } else {
            EXPECT_EQ(AbsentEntries(), AllEntries());
        }

        UnloadDriver();
        EXPECT_FALSE(IsDriverBound());
        EXPECT_EQ(AbsentEntries(), AllEntries());
        EXPECT_EQ(DriverApi.DriverBaseName, c.baseName);
        EXPECT_EQ(DriverApi.DriverPrefix, c.prefixName);
        if (loaded) {
            EXPECT_FALSE(IsResident(path)) << path;
        }
    }
}

TEST_F(DriverApiTest, FileNameIsTheBaseAsPassedWithTheBuildsSuffix) {
    EXPECT_EQ(DriverFileName("osprey"), std::string("osprey") + DRIVER_FILE_SUFFIX);
    EXPECT_EQ(DriverFileName(" osprey\t"), std::string(" osprey\t") + DRIVER_FILE_SUFFIX);
}

TEST_F(DriverApiTest, TrimsBlanksAndControlCharactersAtBothEndsOnly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"\x01 osprey \x7F\x1F", "osprey"},
        {" KRS_ ", "KRS_"},
        {"two words", "two words"},
        {"\xC3\xA9gret\xC3\xA9", "\xC3\xA9gret\xC3\xA9"},  // bytes of UTF-8 text are not blanks
    };
    for (const auto& c : cases) EXPECT_EQ(TrimDriverName(c.in), c.out) << '"' << c.in << '"';
}

TEST_F(DriverApiTest, NeverLoadsALibraryThatIsOnlyInTheCurrentFolder) {
    const fs::path copy = currentFolder / (std::string("cwd_only") + DRIVER_FILE_SUFFIX);
    fs::copy_file(platform::ProgramFolder() / (std::string("petrel") + DRIVER_FILE_SUFFIX), copy);
    ASSERT_TRUE(platform::TLibraryHandle::Load(copy.string()).IsLoaded()) << "the copy itself loads";

    EXPECT_FALSE(BindDriver("cwd_only", "DX_"));
    EXPECT_FALSE(IsDriverBound());
    EXPECT_EQ(DriverApi.DriverBaseName, "cwd_only");
}

TEST_F(DriverApiTest, BindingAgainReleasesTheLibraryBoundBefore) {
    ASSERT_TRUE(BindDriver("petrel", "DX_"));
    const fs::path petrel = DriverApi.hModule.Path();

    EXPECT_FALSE(BindDriver("no_such_driver", "DX_"));
    EXPECT_FALSE(IsDriverBound());
    EXPECT_EQ(AbsentEntries(), AllEntries());
    EXPECT_FALSE(IsResident(petrel));
}

// A driver built elsewhere against dbserver/driver.h alone.
TEST_F(DriverApiTest, BindsAndCallsAThirdPartyDriver) {
    ASSERT_TRUE(BindDriver("kestrel", "KES_"));
    EXPECT_EQ(AbsentEntries(), std::set<std::string>({"Ping2", "Reset"}));
    const TDriverApi& d = DriverApi;

    const TDrvHandle h = d.OpenPort("/dev/ttyUSB0", 115200);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(d.Active(h), 1);
    EXPECT_EQ(d.Active(h + 1), 0);
    EXPECT_EQ(d.SetBaudrate(h, 1250000), 1);
    EXPECT_EQ(d.SetBaudrate(h, 0), 0);
    d.SetTimeOutOffset(h, 20);

    // IDs stop at 31 and tables at 63, so IDs and addresses that change
    // places in a call fail.
    TDrvStatus status = 0xFFFF;
    EXPECT_EQ(d.WriteByteData(h, 5, 40, 0xAB, &status), 1);
    EXPECT_EQ(status, 0);
    uint8_t byte = 0;
    EXPECT_EQ(d.ReadByteData(h, 5, 40, &byte, &status), 1);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(d.WriteWordData(h, 5, 41, 0x1234, &status), 1);
    uint16_t word = 0;
    EXPECT_EQ(d.ReadWordData(h, 5, 41, &word, &status), 1);
    EXPECT_EQ(word, 0x1234);
    const uint8_t block[] = {1, 2, 3};
    EXPECT_EQ(d.WriteBlockData(h, 5, 43, block, 3, &status), 1);
    uint8_t read[6] = {};
    EXPECT_EQ(d.ReadBlockData(h, 5, 40, read, 6, &status), 1);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 6), std::vector<uint8_t>({0xAB, 0x34, 0x12, 1, 2, 3}));
    EXPECT_EQ(d.ReadBlockData(h, 40, 5, read, 1, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(d.ReadBlockData(h, 5, 60, read, 6, &status), 0);
    EXPECT_EQ(status, 2);

    const uint8_t sync[] = {50, 2, 1, 0x11, 0x22, 2, 0x33, 0x44};
    EXPECT_EQ(d.WriteSyncData(h, sync, sizeof sync, &status), 1);
    EXPECT_EQ(d.ReadWordData(h, 1, 50, &word, &status), 1);
    EXPECT_EQ(word, 0x2211);
    EXPECT_EQ(d.ReadWordData(h, 2, 50, &word, &status), 1);
    EXPECT_EQ(word, 0x4433);

    EXPECT_EQ(d.Ping(h, 31, &status), 1);
    EXPECT_EQ(d.Ping(h, 32, &status), 0);
    EXPECT_EQ(status, 1);

    const uint8_t payload[] = {9, 8};
    EXPECT_EQ(d.TxPacket(h, 7, 0x1A3, payload, 2, &status), 1);
    uint8_t reply[16] = {};
    uint32_t received = 0;
    EXPECT_EQ(d.RxPacket(h, reply, sizeof reply, &received, 50, &status), 1);
    ASSERT_EQ(received, 4u);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 4), std::vector<uint8_t>({7, 0xA3, 9, 8}));

    EXPECT_EQ(d.ClosePort(h), 1);
    EXPECT_EQ(d.Active(h), 0);
    EXPECT_EQ(d.ClosePort(h), 0);
}

// ---- The stand-ins -----------------------------------------------------

TStandInControl BindStandIn(const std::string& base, const std::string& prefix) {
    EXPECT_TRUE(BindDriver(base, prefix));
    auto control = TStandInControl::OfBoundDriver();
    EXPECT_TRUE(control.IsComplete());
    if (control.IsComplete()) control.Reset();
    return control;
}

std::vector<uint8_t> Bytes(const uint8_t* data, int32_t size) { return {data, data + size}; }

// The register operations the server issues per series, with the bytes
// the stand-in must answer them with.
struct TSeriesCase {
    std::string base, prefix;
    uint8_t readAddress;
    int32_t readLength;
    int32_t position;  // set, then read at bytes 0-1
    std::vector<uint8_t> positionBytes;
    int32_t load;  // set, then read at loadOffset
    int loadOffset;
    std::vector<uint8_t> loadBytes;
    enum { kByte, kWord, kNone } torque;
    uint8_t torqueAddress;
    uint16_t torqueValue;
    std::vector<uint8_t> sync;  // goals of servos 1 and 2
    int32_t goal1, goal2;
};

const TSeriesCase kSeriesCases[] = {
    {"petrel",
     "DX_",
     36,
     6,
     3000,
     {0xB8, 0x0B},
     -100,
     4,
     {0x64, 0x04},
     TSeriesCase::kByte,
     24,
     1,
     {30, 2, 1, 0x10, 0x02, 2, 0xFF, 0x03},
     0x210,
     0x3FF},
    {"heron",
     "RS_",
     42,
     8,
     -300,
     {0xD4, 0xFE},
     -1000,
     6,
     {0x18, 0xFC},
     TSeriesCase::kByte,
     36,
     1,
     {30, 3, 2, 1, 0xD4, 0xFE, 2, 0x10, 0x00},
     -300,
     16},
    {"plover",
     "GS_",
     36,
     30,
     -300,
     {0xD4, 0xFE},
     -250,
     4,
     {0x06, 0xFF},
     TSeriesCase::kNone,
     0,
     0,
     {30, 2, 1, 0xD4, 0xFE, 2, 0x10, 0x00},
     -300,
     16},
    {"egret",
     "B3M_",
     44,
     28,
     -300,
     {0xD4, 0xFE},
     -1000,
     26,
     {0x18, 0xFC},
     TSeriesCase::kWord,
     40,
     2,
     {1, 0xD4, 0xFE, 2, 0x10, 0x00, 42, 2},
     -300,
     16},
};

TEST_F(DriverApiTest, StandInsAnswerEachSeriesRegisterOperationsAndRecordThem) {
    for (const auto& c : kSeriesCases) {
        SCOPED_TRACE(c.base);
        const auto standIn = BindStandIn(c.base, c.prefix);
        ASSERT_TRUE(standIn.IsComplete());
        EXPECT_EQ(std::string(standIn.Series()), c.base);
        const TDriverApi& d = DriverApi;

        const TDrvHandle h = d.OpenPort("/dev/ttyUSB1", 1000000);
        ASSERT_NE(h, 0u);
        standIn.SetPosition(1, c.position);
        standIn.SetLoad(1, c.load);
        standIn.SetStatus(1, 0x0021);

        uint8_t buffer[256] = {};
        TDrvStatus status = 0;
        ASSERT_EQ(d.ReadBlockData(h, 1, c.readAddress, buffer, c.readLength, &status), 1);
        EXPECT_EQ(status, 0x0021);
        EXPECT_EQ(Bytes(buffer, 2), c.positionBytes);
        EXPECT_EQ(Bytes(buffer + c.loadOffset, 2), c.loadBytes);

        switch (c.torque) {
        case TSeriesCase::kByte:
            EXPECT_EQ(d.WriteByteData(h, 1, c.torqueAddress, static_cast<uint8_t>(c.torqueValue), &status), 1);
            break;
        case TSeriesCase::kWord:
            EXPECT_EQ(d.WriteWordData(h, 1, c.torqueAddress, c.torqueValue, &status), 1);
            break;
        case TSeriesCase::kNone:
            break;
        }
        EXPECT_EQ(standIn.Torque(1), c.torque == TSeriesCase::kNone ? -1 : c.torqueValue);

        EXPECT_EQ(d.WriteSyncData(h, c.sync.data(), static_cast<int32_t>(c.sync.size()), &status), 1);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(standIn.GoalPosition(1), c.goal1);
        EXPECT_EQ(standIn.GoalPosition(2), c.goal2);

        const auto calls = standIn.Calls();
        ASSERT_EQ(calls.size(), c.torque == TSeriesCase::kNone ? 3u : 4u);
        EXPECT_EQ(calls[0].entry, STAND_IN_OPEN_PORT);
        EXPECT_EQ(Bytes(calls[0].data, calls[0].size), Bytes(reinterpret_cast<const uint8_t*>("/dev/ttyUSB1"), 12));
        EXPECT_EQ(calls[0].number, 1000000);
        EXPECT_EQ(calls[0].handle, h);
        EXPECT_EQ(calls[1].entry, STAND_IN_READ_BLOCK_DATA);
        EXPECT_EQ(calls[1].handle, h);
        EXPECT_EQ(calls[1].id, 1);
        EXPECT_EQ(calls[1].address, c.readAddress);
        EXPECT_EQ(calls[1].length, c.readLength);
        EXPECT_EQ(calls[1].status, 0x0021);
        EXPECT_EQ(calls[1].result, 1);
        if (c.torque != TSeriesCase::kNone) {
            EXPECT_EQ(calls[2].entry,
                      c.torque == TSeriesCase::kByte ? STAND_IN_WRITE_BYTE_DATA : STAND_IN_WRITE_WORD_DATA);
            EXPECT_EQ(calls[2].address, c.torqueAddress);
            EXPECT_EQ(calls[2].number, c.torqueValue);
        }
        EXPECT_EQ(calls.back().entry, STAND_IN_WRITE_SYNC_DATA);
        EXPECT_EQ(Bytes(calls.back().data, calls.back().size), c.sync);

        UnloadDriver();
    }
}

TEST_F(DriverApiTest, StandInFailsForSilentServosBadDataAndLostPorts) {
    const auto standIn = BindStandIn("heron", "RS_");
    ASSERT_TRUE(standIn.IsComplete());
    const TDriverApi& d = DriverApi;
    const TDrvHandle h = d.OpenPort("/dev/ttyUSB0", 115200);
    ASSERT_NE(h, 0u);

    standIn.SetPosition(2, 500);
    standIn.SetStatus(2, 0x0004);
    standIn.SetSilent(2, 1);
    uint8_t buffer[8] = {};
    TDrvStatus status = 0;
    EXPECT_EQ(d.ReadBlockData(h, 2, 42, buffer, 8, &status), 0);
    EXPECT_EQ(status, 0x0004 | STAND_IN_STATUS_NO_REPLY);
    EXPECT_EQ(d.WriteByteData(h, 2, 36, 1, &status), 0);
    EXPECT_EQ(standIn.Torque(2), 0);
    const uint8_t sync[] = {30, 3, 2, 1, 0x20, 0x00, 2, 0x30, 0x00};
    EXPECT_EQ(d.WriteSyncData(h, sync, sizeof sync, &status), 1);
    EXPECT_EQ(standIn.GoalPosition(1), 0x20);
    EXPECT_EQ(standIn.GoalPosition(2), 0) << "a silent servo misses the write";

    // A count that does not match the length.
    const uint8_t shortSync[] = {30, 3, 3, 1, 0x20, 0x00};
    EXPECT_EQ(d.WriteSyncData(h, shortSync, sizeof shortSync, &status), 0);
    EXPECT_EQ(status, STAND_IN_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(d.ReadBlockData(h, 1, 250, buffer, 8, &status), 0);
    EXPECT_EQ(status, STAND_IN_STATUS_BAD_ARGUMENT);

    EXPECT_EQ(d.Active(h), 1);
    standIn.SetActive(0);
    EXPECT_EQ(d.Active(h), 0);
    standIn.SetActive(1);
    EXPECT_EQ(d.ClosePort(h), 1);
    EXPECT_EQ(d.Active(h), 0);
    EXPECT_EQ(d.ReadBlockData(h, 1, 42, buffer, 8, &status), 0);
    EXPECT_EQ(status, STAND_IN_STATUS_BAD_HANDLE);

    standIn.SetOpenFails(1);
    EXPECT_EQ(d.OpenPort("/dev/ttyUSB0", 115200), 0u);
    EXPECT_EQ(standIn.Calls(STAND_IN_READ_BLOCK_DATA).size(), 3u);
    standIn.ClearCalls();
    EXPECT_EQ(standIn.CallCount(), 0);
}

}  // namespace
