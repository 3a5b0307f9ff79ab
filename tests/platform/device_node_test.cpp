// What a device node tells without opening it.

#include <gtest/gtest.h>

#include "common/virtual_ports.h"
#include "device_node.h"

namespace {

TEST(DeviceNode, ATerminalIsACharacterDeviceOfTheTerminalKind) {
    TTempDir dir;
    TPseudoTerminal terminal;
    WriteFile(dir / "plain", "");
    std::filesystem::create_symlink(terminal.SlavePath(), dir / "link");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    struct TCase {
        std::string path;
        bool terminal;
    };
    std::vector<TCase> cases{
        {terminal.SlavePath(), true},  // a pseudo-terminal, which the device folders do not list
        {(dir / "link").string(), true},
        {"/dev/null", false},  // a character device, not a terminal
        {(dir / "plain").string(), false},
        {dir.Path().string(), false},
        {(dir / "dangling").string(), false},
        {(dir / "missing").string(), false},
        {"", false},
    };
    // A terminal of the system's tty class, where the device folders show it.
    if (std::filesystem::exists("/dev/tty") && std::filesystem::exists("/sys/dev/char/5:0")) {
        cases.push_back({"/dev/tty", true});
    }
    for (const auto& c : cases) EXPECT_EQ(platform::IsTerminalDevice(c.path), c.terminal) << c.path;
}

TEST(DeviceNode, OnlyAPortTextWithASlashIsAPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"./ttyUSB0", "./ttyUSB0"},
        {"ttyUSB0", ""},  // a name to look up, never a file of the current folder
        {"COM3", ""},
        {"", ""},
    };
    for (const auto& [text, path] : cases) EXPECT_EQ(platform::DevicePathOfPortText(text), path) << text;
}

}  // namespace
