// The USB identity of a serial adapter, as udev and Windows spell it.

#include <gtest/gtest.h>

#include <map>

#include "usb_identity.h"

namespace {

using platform::TUsbIdentity;

TEST(UsbIdentity, FromTheUdevPropertiesOfTheTtyDevice) {
    struct TCase {
        const char* what;
        std::map<std::string, std::string> properties;
        TUsbIdentity expected;
    };
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const TCase cases[] = {
        {"an FTDI adapter",
         {{"ID_VENDOR_ID", "0403"},
          {"ID_MODEL_ID", "6001"},
          {"ID_SERIAL_SHORT", "A50285BI"},
          {"DEVLINKS", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0 " + byId}},
         {"0403", "6001", "A50285BI", byId}},
        {"IDs in capitals, no serial number, no links",
         {{"ID_VENDOR_ID", "1A86"}, {"ID_MODEL_ID", "7523"}},
         {"1a86", "7523", "", ""}},
        {"a board's own port", {{"DEVLINKS", "/dev/serial0"}}, {}},
        {"IDs that are not four hex digits", {{"ID_VENDOR_ID", "04031"}, {"ID_MODEL_ID", "60x1"}}, {}},
        // The folder alone is no link of a device.
        {"a bare by-id folder", {{"DEVLINKS", "/dev/serial/by-id/"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lookup = [&](const char* name) {
            const auto found = c.properties.find(name);
            return found != c.properties.end() ? found->second : std::string();
        };
        EXPECT_EQ(platform::UsbIdentityOfProperties(lookup), c.expected);
    }
}

TEST(UsbIdentity, FromAWindowsDeviceInstanceId) {
    const struct {
        const char* id;
        TUsbIdentity expected;
    } cases[] = {
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", {"0403", "6001", "A50285BIA", ""}},
        {"USB\\VID_2341&PID_0043\\8573532373", {"2341", "0043", "8573532373", ""}},
        // Made up by the system for an adapter without a serial number.
        {"USB\\VID_1A86&PID_7523\\5&2B5C8B6E&0&2", {"1a86", "7523", "", ""}},
        {"USB\\VID_2341&PID_0043&MI_00\\6&3A1F2C&0&0000", {"2341", "0043", "", ""}},
        {"ACPI\\PNP0501\\1", {}},
        {"USB\\VID_12&PID_0043\\X", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(platform::UsbIdentityOfInstanceId(c.id), c.expected);
    }
}

}  // namespace
