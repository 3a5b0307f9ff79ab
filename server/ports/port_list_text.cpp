#include "port_list_text.h"

#include <algorithm>
#include <cstdio>

#include "json_text.h"

namespace {

const platform::TSerialDevice* DeviceOf(const TPortEntry& entry, const std::vector<platform::TSerialDevice>& devices) {
    if (entry.name == kNetworkEntry) return nullptr;
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const platform::TSerialDevice& d) { return d.name == entry.name; });
    return found != devices.end() ? &*found : nullptr;
}

// The window shows no description for a virtual port; a person asks what it is.
std::string DescriptionOf(const TPortEntry& entry, const platform::TSerialDevice* device) {
    if (device == nullptr || !device->isVirtual || !entry.description.empty()) return entry.description;
    return device->linkTarget.empty() ? "virtual port" : "virtual port, a link to " + device->linkTarget;
}

std::string JsonOrNull(const std::string& text) { return text.empty() ? std::string("null") : JsonString(text); }

}  // namespace

std::string PortListLines(const std::vector<TPortEntry>& entries, const std::vector<platform::TSerialDevice>& devices) {
    std::size_t widestName = 0;
    std::size_t widestDescription = 0;
    for (const auto& entry : entries) {
        widestName = std::max(widestName, entry.name.size());
        widestDescription = std::max(widestDescription, DescriptionOf(entry, DeviceOf(entry, devices)).size());
    }
    std::string text;
    for (const auto& entry : entries) {
        const platform::TSerialDevice* device = DeviceOf(entry, devices);
        std::string line = entry.name;
        const std::string description = DescriptionOf(entry, device);
        std::string details;
        if (device != nullptr && !device->usb.byIdPath.empty()) details = device->usb.byIdPath;
        if (device != nullptr && !device->usb.vendorId.empty()) {
            if (!details.empty()) details += "  ";
            details += "USB " + device->usb.vendorId + ":" + device->usb.productId;
            if (!device->usb.serialNumber.empty()) details += " serial " + device->usb.serialNumber;
        }
        if (!description.empty() || !details.empty()) line += std::string(widestName - entry.name.size() + 2, ' ');
        line += description;
        if (!details.empty()) line += std::string(widestDescription - description.size() + 2, ' ') + details;
        text += line + '\n';
    }
    return text;
}

std::string PortListJson(const std::vector<TPortEntry>& entries, const std::vector<platform::TSerialDevice>& devices) {
    std::string text = "[";
    for (const auto& entry : entries) {
        const platform::TSerialDevice* device = DeviceOf(entry, devices);
        const platform::TUsbIdentity usb = device != nullptr ? device->usb : platform::TUsbIdentity{};
        if (text.size() > 1) text += ',';
        text += "{\"name\":" + JsonString(entry.name) + ",\"description\":" + JsonString(DescriptionOf(entry, device)) +
                ",\"path\":" + (entry.name == kNetworkEntry ? std::string("null") : JsonString(DevicePathOf(entry))) +
                ",\"by_id\":" + JsonOrNull(usb.byIdPath) + ",\"vendor_id\":" + JsonOrNull(usb.vendorId) +
                ",\"product_id\":" + JsonOrNull(usb.productId) + ",\"serial_number\":" + JsonOrNull(usb.serialNumber) +
                ",\"virtual\":" + (device != nullptr && device->isVirtual ? "true" : "false") + "}";
    }
    return text + "]\n";
}
