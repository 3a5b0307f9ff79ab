// The port in the settings file on Windows: COMn as its number n.

#include <gtest/gtest.h>

#include "stored_port.h"

namespace {

TEST(Win32StoredPort, ComPortsAreKeptAsTheirNumber) {
    const struct {
        const char* entry;
        const char* stored;
    } cases[] = {{"COM7", "7"}, {"COM12", "12"}, {"COM", "COM"}, {"COMX", "COMX"}, {"myport", "myport"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(platform::StoredPortOf(c.entry), c.stored);
        EXPECT_EQ(platform::PortEntryOfStored(c.stored), c.entry);
    }
    EXPECT_EQ(platform::PortEntryOfStored(platform::DefaultStoredPort()), "COM1");
}

}  // namespace
