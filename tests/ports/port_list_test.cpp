#include <gtest/gtest.h>

#include "common/virtual_ports.h"
#include "device_apis.h"
#include "common/listed_ports.h"

namespace {

std::vector<std::string> Names(const std::vector<TPortEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

TEST(PortList, ListedNamesGiveEntriesInPrefixThenNumberOrder) {
    const struct {
        std::vector<std::string> listed;
        std::vector<std::string> entries;
    } cases[] = {
        {{}, {"NETWORK"}},
        {{"COM10", "COM2", "COM1"}, {"COM1", "COM2", "COM10", "NETWORK"}},
        {{"ttyUSB10", "ttyUSB2", "ttyS0", "krs-sim", "ttyACM0"},
         {"krs-sim", "ttyACM0", "ttyS0", "ttyUSB2", "ttyUSB10", "NETWORK"}},
        {{"sim1", "sim", "sim01"}, {"sim", "sim01", "sim1", "NETWORK"}},
        {{"x99999999999999999999", "x2"}, {"x2", "x99999999999999999999", "NETWORK"}},
        // Not listable: empty, hidden, a path, the network entry; repeats once.
        {{"", ".publishing", "a/b", "NETWORK", "ttyUSB0", "ttyUSB0"}, {"ttyUSB0", "NETWORK"}},
    };
    for (const auto& c : cases) {
        TListedPorts source;
        source.SetNames(c.listed);
        std::vector<TPortEntry> entries{{"stale", "", ""}};
        EXPECT_EQ(FillComPortEntries(source, entries), c.entries.size() > 1) << testing::PrintToString(c.listed);
        EXPECT_EQ(Names(ListPortEntries(source)), c.entries) << testing::PrintToString(c.listed);
    }
}

TEST(PortList, EntriesKeepTheirPathsAndStopAt256Ports) {
    TListedPorts source;
    source.names = {{"krs-sim0", "/run/user/1000/dbserver-ports/krs-sim0"}, {"ttyUSB0", "/dev/ttyUSB0"}};
    const auto entries = ListPortEntries(source);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (TPortEntry{"krs-sim0", "", "/run/user/1000/dbserver-ports/krs-sim0"}));
    EXPECT_EQ(entries[2], (TPortEntry{"NETWORK", "Socket", ""}));

    std::vector<std::string> many;
    for (int i = 300; i > 0; --i) many.push_back("ttyUSB" + std::to_string(i));
    source.SetNames(many);
    const auto capped = ListPortEntries(source);
    ASSERT_EQ(capped.size(), kMaxListedPorts + 1);
    EXPECT_EQ(capped.front().name, "ttyUSB45");  // the first 256 listed are 300 down to 45
    EXPECT_EQ(capped[kMaxListedPorts - 1].name, "ttyUSB300");
}

TEST(PortList, DescriptionsMatchByPortAndTheFirstDeviceWins) {
    TListedPorts source;
    source.SetNames({"ttyUSB0", "ttyACM0", "ttyS0"});
    source.devices = {
        {"", "no port"},        {"ttyUSB0", "FT232R USB UART"}, {"ttyUSB0", "second adapter"},
        {"ttyACM0", "Arduino"}, {"ttyS9", "not listed"},
    };
    EXPECT_EQ(ListPortEntries(source), (std::vector<TPortEntry>{
                                           {"ttyACM0", "Arduino", "/dev/ttyACM0"},
                                           {"ttyS0", "", "/dev/ttyS0"},
                                           {"ttyUSB0", "FT232R USB UART", "/dev/ttyUSB0"},
                                           {"NETWORK", "Socket", ""},
                                       }));

    for (bool unbound : {true, false}) {
        source.bound = !unbound;
        source.throwOnDevices = !unbound;  // a failing enumeration keeps the list
        for (const auto& entry : ListPortEntries(source)) {
            EXPECT_EQ(entry.description, entry.name == "NETWORK" ? "Socket" : "") << entry.name;
        }
    }
}

TEST(PortList, DevicesAreNotAskedForWithoutAnySerialPort) {
    TListedPorts source;
    source.SetNames({"", "NETWORK"});
    source.devices = {{"NETWORK", "impostor"}};
    EXPECT_EQ(ListPortEntries(source), (std::vector<TPortEntry>{{"NETWORK", "Socket", ""}}));
    EXPECT_EQ(source.deviceListCalls, 0);
}

TEST(PortList, LookupsCompareWholeNamesExactly) {
    const std::vector<TPortEntry> entries{{"ttyUSB0", "", ""}, {"ttyUSB1", "", ""}, {"NETWORK", "Socket", ""}};
    const struct {
        const char* text;
        int index;
        bool openListed;
    } cases[] = {
        {"ttyUSB0", 0, true},  {"ttyUSB1", 1, true}, {"ttyusb1", -1, false},
        {"ttyUSB", -1, false}, {"", -1, false},      {"NETWORK", 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindPortEntry(entries, c.text), c.index) << c.text;
        EXPECT_EQ(IsOpenPortListed(entries, c.text), c.openListed) << c.text;
    }
    EXPECT_EQ(FindPortEntry({}, "ttyUSB0"), -1);
    EXPECT_FALSE(IsOpenPortListed({}, "ttyUSB0"));
}

TEST(PortList, ColumnWidthsAreATenthAndAFifthMoreThanTheWidestText) {
    const auto perChar = [](int pixels) {
        return [pixels](const std::string& text) { return pixels * static_cast<int>(text.size()); };
    };
    const struct {
        std::vector<TPortEntry> entries;
        int name, description, dropDown;
    } cases[] = {
        {{}, 0, 10, 10},
        // "NETWORK" 7 x 3 = 21 -> 25.2 -> 25; "Socket" 6 x 2 = 12 -> 14.4 -> 14, + 10
        {{{"NETWORK", "Socket", ""}}, 25, 24, 49},
        // "ttyUSB10" 8 x 3 = 24 -> 28.8 -> 29; 17 x 2 = 34 -> 40.8 -> 41, + 10
        {{{"ttyUSB10", "", ""}, {"ttyS0", "FT232R USB UART !", ""}, {"NETWORK", "Socket", ""}}, 29, 51, 80},
    };
    for (const auto& c : cases) {
        const TPortColumnWidths widths = PortColumnWidths(c.entries, perChar(3), perChar(2));
        EXPECT_EQ(widths.name, c.name);
        EXPECT_EQ(widths.description, c.description);
        EXPECT_EQ(widths.dropDown, c.dropDown);
    }
}

TEST(DeviceApis, BindingCountsItsUsesAndAMissingLibraryKeepsVirtualPorts) {
    TPrivateRuntimeDir runtime;
    ASSERT_TRUE(platform::EnsureVirtualPortFolder());
    std::filesystem::create_symlink("/dev/null", runtime.Ports() / "sim0");

    EXPECT_FALSE(BindDeviceApis("libdbserver-no-such-library.so.1"));
    EXPECT_EQ(DeviceApis(), nullptr);
    tcomdevicelist devices{{"stale", "x"}};
    EXPECT_EQ(BuildComDeviceList(devices), 0);
    EXPECT_TRUE(devices.empty());
    TSystemPortSource system;
    EXPECT_EQ(ListPortEntries(system), (std::vector<TPortEntry>{
                                           {"sim0", "", (runtime.Ports() / "sim0").string()},
                                           {"NETWORK", "Socket", ""},
                                       }));

    ReleaseDeviceApis();  // one too many: must not spoil the count
    if (!BindDeviceApis()) GTEST_SKIP() << "libudev cannot be loaded in this build";
    EXPECT_NE(DeviceApis(), nullptr);
    EXPECT_TRUE(BindDeviceApis());
    ReleaseDeviceApis();
    EXPECT_NE(DeviceApis(), nullptr);  // one use left
    EXPECT_EQ(BuildComDeviceList(devices), static_cast<int>(DeviceApis()->SerialDevices().size()));
    EXPECT_GE(FindPortEntry(ListPortEntries(system), "sim0"), 0);
    ReleaseDeviceApis();
    EXPECT_EQ(DeviceApis(), nullptr);
}

}  // namespace
