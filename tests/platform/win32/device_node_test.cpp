// Which port texts name a COM device, and which of them the system has not.

#include <gtest/gtest.h>

#include <cerrno>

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
        EXPECT_EQ(platform::IsTerminalDevice(text), !path.empty()) << text;
    }
}

// After a failed open, a COM name the system has no device of is told as
// missing: a run then says that no such port is listed.
TEST(Win32DeviceNode, AComNameWithoutADeviceIsMissing) {
    EXPECT_EQ(platform::CheckDeviceNode("\\\\.\\COM251").error, ENOENT);
    EXPECT_EQ(platform::CheckDeviceNode("krs0").error, 0);
}

}  // namespace
