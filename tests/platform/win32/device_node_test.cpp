// Which port texts name a COM device, and which of them the system has.

#include <gtest/gtest.h>

#include "device_node.h"

namespace {

TEST(Win32DeviceNode, ComNamesAreDevicesInTheirLongForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"COM37", "\\\\.\\COM37"},  // past COM9 only the long form opens
        {"com3", "\\\\.\\com3"},
        {"\\\\.\\COM12", "\\\\.\\COM12"},
        {"COM", ""},
        {"COM1x", ""},
        {"krs0", ""},
        {"C:\\ports\\COM3", ""},
        {"..\\COM3", ""},
        {"", ""},
    };
    for (const auto& [text, path] : cases) {
        EXPECT_EQ(platform::DevicePathOfPortText(text), path) << text;
        if (path.empty()) {
            EXPECT_FALSE(platform::IsTerminalDevice(text)) << text;
        }
    }
}

// A COM name the system has no device of is no terminal: it is not opened
// by its name, and a run says that no such port is listed.
TEST(Win32DeviceNode, AComNameWithoutADeviceIsNoTerminal) {
    EXPECT_FALSE(platform::IsTerminalDevice("COM251"));
    EXPECT_FALSE(platform::IsTerminalDevice("\\\\.\\COM251"));
}

}  // namespace
