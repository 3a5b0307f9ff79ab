#pragma once
// What names a USB serial adapter for good: its vendor and product IDs and
// its serial number, as each system's device database spells them.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct TUsbIdentity {
    std::string vendorId;  // four hex digits, lower case; empty when not USB
    std::string productId;
    std::string serialNumber;  // empty when the adapter has none
    // Linux: the link in /dev/serial/by-id/ that leads to the device
    // whatever name it gets; empty when there is none.
    std::string byIdPath;
    friend bool operator==(const TUsbIdentity&, const TUsbIdentity&) = default;
};

// From the properties of a tty device in udev (`property` gives a
// property's value, empty when absent): ID_VENDOR_ID, ID_MODEL_ID,
// ID_SERIAL_SHORT and the by-id link among DEVLINKS.
TUsbIdentity UsbIdentityOfProperties(const std::function<std::string(const char*)>& property);

// From a Windows device instance ID: "USB\VID_2341&PID_0043\8573532373" (a
// CDC adapter, whose serial number is the last part when it holds no '&')
// or "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000" (an FTDI adapter).
TUsbIdentity UsbIdentityOfInstanceId(std::string_view id);

}  // namespace platform
