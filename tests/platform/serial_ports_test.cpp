#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "common/virtual_ports.h"
#include "device_events.h"
#include "serial_ports.h"

namespace {

using platform::TDeviceEvent;

TEST(VirtualPortFolder, FollowsTheRuntimeFolderElseTmp) {
    TPrivateRuntimeDir runtime;
    EXPECT_EQ(platform::VirtualPortFolder(), runtime.Ports());
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);  // not a valid runtime folder
    EXPECT_EQ(platform::VirtualPortFolder(), "/tmp/dbserver-ports-" + std::to_string(getuid()));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::VirtualPortFolder(), "/tmp/dbserver-ports-" + std::to_string(getuid()));
}

TEST(VirtualPortFolder, ListsLinksThatLeadSomewhere) {
    TPrivateRuntimeDir runtime;
    EXPECT_TRUE(platform::VirtualPorts().empty());  // no folder yet
    ASSERT_TRUE(platform::EnsureVirtualPortFolder());
    EXPECT_TRUE(platform::EnsureVirtualPortFolder());  // there already

    TPseudoTerminal terminal;
    const auto folder = runtime.Ports();
    std::filesystem::create_symlink(terminal.SlavePath(), folder / "krs-sim0");
    std::filesystem::create_symlink("/nonexistent/pts/99", folder / "stale");
    std::filesystem::create_symlink(terminal.SlavePath(), folder / ".publishing");
    WriteFile(folder / "notes.txt", "not a port");

    const auto ports = platform::VirtualPorts();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].name, "krs-sim0");
    EXPECT_EQ(ports[0].path, (folder / "krs-sim0").string());
    EXPECT_EQ(ports[0].description, "");
}

// A folder that someone else owns, or that others may write, could hold
// another user's pseudo-terminal under one of our port names.
TEST(VirtualPortFolder, AFolderOfAnotherUserOrOpenToOthersIsNotTrusted) {
    struct TCase {
        uid_t owner;  // 0: this user
        mode_t mode;
        const char* why;
    };
    const TCase cases[] = {{4242, 0700, "is owned by user 4242"},
                           {0, 0777, "can be written by other users (mode 0777)"},
                           {0, 0730, "can be written by other users (mode 0730)"},
                           {0, 0702, "can be written by other users (mode 0702)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.owner != 0 && geteuid() != 0) {
            std::cout << "skipped: needs root to give the folder away\n";
            continue;
        }
        TPrivateRuntimeDir runtime;
        ASSERT_TRUE(platform::EnsureVirtualPortFolder());
        std::filesystem::create_symlink("/dev/null", runtime.Ports() / "planted");
        ASSERT_EQ(chmod(runtime.Ports().c_str(), c.mode), 0);
        if (c.owner != 0) {
            ASSERT_EQ(lchown(runtime.Ports().c_str(), c.owner, c.owner), 0);
        }
        std::string why;
        EXPECT_FALSE(platform::EnsureVirtualPortFolder(&why));
        EXPECT_EQ(why, runtime.Ports().string() + " " + c.why);
        EXPECT_TRUE(platform::VirtualPorts().empty());
    }
}

TEST(VirtualPortFolder, AFolderOthersMayOnlyReadIsTrusted) {
    TPrivateRuntimeDir runtime;
    ASSERT_TRUE(platform::EnsureVirtualPortFolder());
    ASSERT_EQ(chmod(runtime.Ports().c_str(), 0755), 0);
    TPseudoTerminal terminal;
    std::filesystem::create_symlink(terminal.SlavePath(), runtime.Ports() / "krs0");
    EXPECT_TRUE(platform::EnsureVirtualPortFolder());
    EXPECT_EQ(platform::VirtualPorts().size(), 1u);
}

TEST(TDeviceDatabase, AMissingLibraryLeavesItUnbound) {
    platform::TDeviceDatabase missing("libdbserver-no-such-library.so.1");
    EXPECT_FALSE(missing.Bound());
    EXPECT_TRUE(missing.SerialDevices().empty());
    platform::TDeviceDatabase notUdev("libc.so.6");  // loads, but has none of the entries
    EXPECT_FALSE(notUdev.Bound());
}

TEST(TDeviceDatabase, ListsHardwarePortsOnly) {
    platform::TDeviceDatabase udev;
    if (!udev.Bound()) GTEST_SKIP() << "libudev cannot be loaded in this build";
    // Consoles, virtual terminals and the pseudo-terminal multiplexer have
    // no hardware parent; every machine has them, so they must not show.
    const auto virtualTerminal = [](const std::string& name) {
        if (name == "console" || name == "ptmx") return true;
        return name.rfind("tty", 0) == 0 && name.find_first_not_of("0123456789", 3) == std::string::npos;
    };
    for (const auto& device : udev.SerialDevices()) {
        EXPECT_FALSE(virtualTerminal(device.name)) << device.name;
        EXPECT_EQ(device.path.rfind("/dev/", 0), 0u) << device.path;
    }
}

TEST(TDeviceEventSource, FolderChangesArriveAsEvents) {
    TPrivateRuntimeDir runtime;
    platform::TDeviceEventSource source(nullptr);
    ASSERT_EQ(source.Descriptors().size(), 1u);  // the folder watch alone
    EXPECT_TRUE(std::filesystem::is_directory(runtime.Ports()));
    EXPECT_TRUE(source.ReadEvents().empty());

    const auto folder = runtime.Ports();
    std::filesystem::create_symlink("/dev/null", folder / "a");
    EXPECT_EQ(source.ReadEvents(), std::vector<TDeviceEvent>{TDeviceEvent::Arrival});
    std::filesystem::create_symlink("/dev/null", folder / ".b");
    std::filesystem::rename(folder / ".b", folder / "b");
    std::filesystem::remove(folder / "a");
    EXPECT_EQ(source.ReadEvents(), (std::vector<TDeviceEvent>{TDeviceEvent::Arrival, TDeviceEvent::Removal,
                                                              TDeviceEvent::Arrival, TDeviceEvent::Removal}));
    EXPECT_TRUE(source.ReadEvents().empty());
}

TEST(TDeviceEventSource, WatchesTheDatabaseWhenBound) {
    platform::TDeviceDatabase udev;
    if (!udev.Bound()) GTEST_SKIP() << "libudev cannot be loaded in this build";
    TPrivateRuntimeDir runtime;
    platform::TDeviceEventSource source(&udev);
    // The monitor needs a netlink socket, which a sandbox may refuse; the
    // folder watch is there in any case.
    const auto descriptors = source.Descriptors();
    EXPECT_GE(descriptors.size(), 1u);
    for (int fd : descriptors) EXPECT_NE(fcntl(fd, F_GETFD), -1) << fd;
    // With nothing waiting this returns at once: the event loop calls it
    // on the GUI thread.
    source.ReadEvents();
}

}  // namespace
