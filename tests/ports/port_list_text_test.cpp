// The port list as dbserver --list-ports prints it.

#include <gtest/gtest.h>

#include "port_list_text.h"

namespace {

TEST(PortListText, OneEntryALineWithItsDescriptionInAColumn) {
    const std::vector<TPortEntry> entries{
        {"ttyUSB0", "FT232R USB UART", "/dev/ttyUSB0"},
        {"krs-sim", "", "/run/user/1000/dbserver-ports/krs-sim"},
        {"NETWORK", "Socket", ""},
    };
    EXPECT_EQ(PortListLines(entries), "ttyUSB0  FT232R USB UART\nkrs-sim\nNETWORK  Socket\n");
    EXPECT_EQ(PortListLines({}), "");
}

TEST(PortListText, JsonHasEveryEntryWithItsStringsEscaped) {
    const std::vector<TPortEntry> entries{
        {"ttyS0", "", ""},  // opened as /dev/ttyS0
        {"odd\"name\\", "tab\there\nnew\x01 \xc3\xbc", "/tmp/odd\"name\\"},
        {"NETWORK", "Socket", ""},
    };
    EXPECT_EQ(PortListJson(entries),
              "[{\"name\":\"ttyS0\",\"description\":\"\",\"path\":\"/dev/ttyS0\"},"
              "{\"name\":\"odd\\\"name\\\\\",\"description\":\"tab\\there\\nnew\\u0001 \xc3\xbc\","
              "\"path\":\"/tmp/odd\\\"name\\\\\"},"
              "{\"name\":\"NETWORK\",\"description\":\"Socket\",\"path\":null}]\n");
    EXPECT_EQ(PortListJson({}), "[]\n");
}

}  // namespace
