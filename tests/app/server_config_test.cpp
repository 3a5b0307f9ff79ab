// Target changes of the controller with target files: the series' file
// from the program folder, its port and baud text under the saved ones,
// and the error boxes of a missing driver or file.

#include <gmock/gmock.h>

#include "server_config.h"
#include "common/server_test_rig.h"

namespace {

using testing::ElementsAre;
using testing::IsSupersetOf;

std::string TargetFile(const std::string& ifname, const std::string& baudrate, const std::vector<int>& ids) {
    std::string devices;
    for (int id : ids) {
        devices += "<device><ID>" + std::to_string(id) +
                   "</ID><Name>X</Name><OperatingRange><min>0</min>"
                   "<mid>512</mid><max>1023</max></OperatingRange>"
                   "<ConversionGainOfAngle>3.413333</ConversionGainOfAngle></device>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><interface><ifname>" + ifname + "</ifname><baudrate>" +
           baudrate + "</baudrate></interface><components>" + devices + "</components></root>";
}

class ServerConfig : public testing::Test {
protected:
    ServerConfig() { ports.SetNames({"ttyUSB0", "ttyS0"}); }
    ~ServerConfig() override {
        if (core) core->FormClose();
    }

    void Start() {
        TServerOptions options;
        options.blockName = block.name;
        options.settingsFile = folder / "Dbserver.ini";
        core = std::make_unique<TServerCore>(record.log, view, &loader, options);
        core->FormCreate();
    }

    void Choose(int series) {
        view.SetTargetIndex(series);
        ASSERT_TRUE(core->ComboBox1Change());
    }

    TPrivateRuntimeDir runtime;
    TBlockNameGuard block;
    TTempDir folder;
    TDeviceTableGuard table;
    TLogLinesRecord record{folder.Path()};
    TListedPorts ports;
    TPlainServerView view{ports};
    TServerConfigLoader loader{folder.Path()};
    std::unique_ptr<TServerCore> core;
};

TEST_F(ServerConfig, SavedPortAndBaudWinOverTheTargetFileUnlessThePortIsGoneOrNone) {
    WriteFile(folder / "arm_robotis.xml", TargetFile("ttyusb0", "1000000", {1, 2}));
    struct TCase {
        const char* com;   // nullptr: no port saved
        const char* port;  // selected after start-up
    } const cases[] = {{"ttyS0", "ttyS0"}, {"ttyNOPE", "ttyUSB0"}, {"", "ttyUSB0"}, {nullptr, "ttyUSB0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.com != nullptr ? c.com : "no COM");
        WriteSettings(
            folder / "Dbserver.ini",
            (c.com != nullptr ? std::string("[SYS]\nCOM=") + c.com : std::string("[SYS]")) + "\nBAUD=57600\n");
        Start();
        EXPECT_EQ(SelectedPortName(view), c.port);
        EXPECT_EQ(view.BaudText(), "57600");
        EXPECT_EQ(DeviceTable.ids[0], 1);
        EXPECT_EQ(DeviceTable.ids[1], 2);
        EXPECT_EQ(DeviceTable.ids[2], -1);
        EXPECT_EQ(DeviceTable.centerpos[1], 512);
        EXPECT_THAT(record.Lines(), IsSupersetOf({" ID=1 Assigned ids[0]=1", " ConversionGainOfAngle=3.413333"}));
        EXPECT_FALSE(loader.Outline().Empty());
        EXPECT_TRUE(view.ErrorBoxes().empty());
        core->FormClose();
        core.reset();
    }
}

TEST_F(ServerConfig, MissingTargetFileKeepsThePreviousDevices) {
    WriteFile(folder / "arm_robotis.xml", TargetFile("ttyS0", "115200", {7}));
    Start();
    ASSERT_EQ(DeviceTable.ids[0], 7);
    Choose(kFutaba);
    EXPECT_THAT(view.ErrorBoxes(), ElementsAre(std::string(kCannotLoadXmlFile) + "\n\nThe target file is expected at " +
                                               (folder / "arm_futaba.xml").string() + "."));
    EXPECT_EQ(DriverApi.DriverBaseName, "heron");
    EXPECT_TRUE(IsDriverBound());
    EXPECT_EQ(DeviceTable.ids[0], 7);
    EXPECT_TRUE(loader.Outline().Empty());
}

TEST_F(ServerConfig, MissingDriverShowsOneBoxStillLoadsTheFileAndNeverOpens) {
    // This test program does not see osprey.
    WriteFile(folder / "arm_kondo.xml", TargetFile("ttyUSB0", "115200", {3}));
    WriteSettings(folder / "Dbserver.ini", "[TARGET]\nINDEX=2\n[SYS]\nCOM=ttyUSB0\nBAUD=115200\n");
    Start();
    EXPECT_THAT(view.ErrorBoxes(), ElementsAre(kCannotLoadDll));
    const auto lines = record.Lines();
    const auto change = std::find(lines.begin(), lines.end(), "TargetChange> Load Device DLL");
    ASSERT_NE(change, lines.end());
    ASSERT_NE(change + 1, lines.end());
    EXPECT_EQ(*(change + 1), "......failure");
    EXPECT_EQ(DriverApi.DriverBaseName, "osprey");
    EXPECT_EQ(DeviceTable.ids[0], 3);

    const std::size_t from = record.Count();
    EXPECT_FALSE(core->ActionPortOpen());
    EXPECT_THAT(record.LinesFrom(from), ElementsAre(">ActionPortOpen ......executed", ">ActionPortClose ......executed",
                                                    " Cannot open COM port."));
}

TEST_F(ServerConfig, BrokenFileIsLoggedAtStartUpAndShownWhenTheUserChooses) {
    WriteFile(folder / "arm_robotis.xml", "<root><interface>");
    Start();
    EXPECT_TRUE(view.ErrorBoxes().empty());
    const auto lines = record.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("TargetChange> ") && line != "TargetChange> Load Device DLL";
    }));
    Choose(kRobotis);
    ASSERT_EQ(view.ErrorBoxes().size(), 1u);
    EXPECT_FALSE(view.ErrorBoxes()[0].empty());
}

TEST_F(ServerConfig, SimulationTargetTakesTheNetworkEntryAndTheFilesEndpoint) {
    WriteFile(folder / "arm_gosim.xml", TargetFile("network", "127.0.0.1:11101", {1}));
    WriteSettings(folder / "Dbserver.ini", "[SYS]\nCOM=ttyS0\n");
    Start();
    ASSERT_EQ(SelectedPortName(view), "ttyS0");
    Choose(kSimulation);
    EXPECT_EQ(SelectedPortName(view), "NETWORK");
    EXPECT_EQ(view.BaudText(), "127.0.0.1:11101");
    const std::size_t from = record.Count();
    ASSERT_TRUE(core->ActionPortOpen());
    EXPECT_EQ(record.LinesFrom(from).at(1), "DX_OpenPort(\"127.0.0.1\",11101)=1");
}

}  // namespace
