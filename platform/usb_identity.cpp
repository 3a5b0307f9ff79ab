#include "usb_identity.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool IsHex4(std::string_view text) {
    return text.size() == 4 && std::all_of(text.begin(), text.end(),
                                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The four hex digits after `key` ("VID_"), ASCII case ignored; empty when
// they are not there.
std::string HexAfter(std::string_view id, std::string_view key) {
    const std::string upper = [&] {
        std::string text(id);
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }();
    const std::size_t at = upper.find(key);
    if (at == std::string::npos || at + key.size() + 4 > id.size()) return {};
    const std::string_view digits = id.substr(at + key.size(), 4);
    return IsHex4(digits) ? Lower(digits) : std::string();
}

}  // namespace

TUsbIdentity UsbIdentityOfProperties(const std::function<std::string(const char*)>& property) {
    TUsbIdentity identity;
    const std::string vendor = property("ID_VENDOR_ID");
    const std::string product = property("ID_MODEL_ID");
    if (IsHex4(vendor) && IsHex4(product)) {
        identity.vendorId = Lower(vendor);
        identity.productId = Lower(product);
        identity.serialNumber = property("ID_SERIAL_SHORT");
    }
    const std::string links = property("DEVLINKS");
    constexpr std::string_view kById = "/dev/serial/by-id/";
    for (std::size_t start = 0; start < links.size();) {
        const std::size_t end = std::min(links.find(' ', start), links.size());
        const std::string_view link = std::string_view(links).substr(start, end - start);
        if (link.size() > kById.size() && link.substr(0, kById.size()) == kById) {
            identity.byIdPath = std::string(link);
            break;
        }
        start = end + 1;
    }
    return identity;
}

TUsbIdentity UsbIdentityOfInstanceId(std::string_view id) {
    TUsbIdentity identity;
    identity.vendorId = HexAfter(id, "VID_");
    identity.productId = HexAfter(id, "PID_");
    if (identity.vendorId.empty() || identity.productId.empty()) return {};
    const std::size_t first = id.find('\\');
    if (first == std::string_view::npos) return identity;
    const std::string_view bus = id.substr(0, first);
    const std::string_view rest = id.substr(first + 1);
    const std::size_t second = rest.find('\\');
    const std::string_view hardware = rest.substr(0, second);
    if (bus == "FTDIBUS") {
        // VID_0403+PID_6001+<serial>
        const std::size_t plus = hardware.rfind('+');
        if (plus != std::string_view::npos && hardware.substr(plus + 1).find("PID_") == std::string_view::npos)
            identity.serialNumber = std::string(hardware.substr(plus + 1));
    } else if (second != std::string_view::npos) {
        // The system makes up an instance part with '&' for an adapter
        // without a serial number of its own.
        const std::string_view instance = rest.substr(second + 1);
        if (!instance.empty() && instance.find('&') == std::string_view::npos)
            identity.serialNumber = std::string(instance);
    }
    return identity;
}

}  // namespace platform
