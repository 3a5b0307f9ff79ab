// The port list as dbserver --list-ports prints it.

#include <gtest/gtest.h>

#include "port_list_text.h"

namespace {

// What the system tells of an adapter and of a simulator's link.
std::vector<platform::TSerialDevice> Devices() {
    platform::TSerialDevice adapter;
    adapter.name = "ttyUSB0";
    adapter.usb = {"0403", "6001", "A50285BI", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
    platform::TSerialDevice noSerial;
    noSerial.name = "ttyACM0";
    noSerial.usb = {"2341", "0043", "", ""};
    platform::TSerialDevice link;
    link.name = "krs-sim";
    link.isVirtual = true;
    link.linkTarget = "/dev/pts/3";
    return {adapter, noSerial, link};
}

TEST(PortListText, OneEntryALineWithItsDescriptionInAColumnThenWhatNamesTheAdapter) {
    const std::vector<TPortEntry> entries{
        {"ttyACM0", "", "/dev/ttyACM0"},
        {"ttyUSB0", "FT232R USB UART", "/dev/ttyUSB0"},
        {"krs-sim", "", "/run/user/1000/dbserver-ports/krs-sim"},
        {"ttyS0", "", "/dev/ttyS0"},
        {"NETWORK", "Socket", ""},
    };
    EXPECT_EQ(PortListLines(entries, Devices()),
              "ttyACM0                                      USB 2341:0043\n"
              "ttyUSB0  FT232R USB UART                     "
              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0  USB 0403:6001 serial A50285BI\n"
              "krs-sim  virtual port, a link to /dev/pts/3\n"
              "ttyS0\n"
              "NETWORK  Socket\n");
    // Without what the system tells, as the window's list.
    EXPECT_EQ(PortListLines(entries), "ttyACM0\nttyUSB0  FT232R USB UART\nkrs-sim\nttyS0\nNETWORK  Socket\n");
    EXPECT_EQ(PortListLines({}), "");
}

TEST(PortListText, JsonHasEveryEntryWithItsStringsEscapedAndAFieldForEachDetail) {
    const std::vector<TPortEntry> entries{
        {"ttyS0", "", ""},  // opened as /dev/ttyS0
        {"odd\"name\\", "tab\there\nnew\x01 \xc3\xbc", "/tmp/odd\"name\\"},
        {"ttyUSB0", "FT232R USB UART", "/dev/ttyUSB0"},
        {"krs-sim", "", "/run/user/1000/dbserver-ports/krs-sim"},
        {"NETWORK", "Socket", ""},
    };
    const std::string none = ",\"by_id\":null,\"vendor_id\":null,\"product_id\":null,\"serial_number\":null";
    EXPECT_EQ(PortListJson(entries, Devices()),
              "[{\"name\":\"ttyS0\",\"description\":\"\",\"path\":\"/dev/ttyS0\"" + none +
                  ",\"virtual\":false},"
                  "{\"name\":\"odd\\\"name\\\\\",\"description\":\"tab\\there\\nnew\\u0001 \xc3\xbc\","
                  "\"path\":\"/tmp/odd\\\"name\\\\\"" +
                  none +
                  ",\"virtual\":false},"
                  "{\"name\":\"ttyUSB0\",\"description\":\"FT232R USB UART\",\"path\":\"/dev/ttyUSB0\","
                  "\"by_id\":\"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\","
                  "\"vendor_id\":\"0403\",\"product_id\":\"6001\",\"serial_number\":\"A50285BI\",\"virtual\":false},"
                  "{\"name\":\"krs-sim\",\"description\":\"virtual port, a link to /dev/pts/3\","
                  "\"path\":\"/run/user/1000/dbserver-ports/krs-sim\"" +
                  none +
                  ",\"virtual\":true},"
                  "{\"name\":\"NETWORK\",\"description\":\"Socket\",\"path\":null" +
                  none + ",\"virtual\":false}]\n");
    EXPECT_EQ(PortListJson({}), "[]\n");
}

}  // namespace
