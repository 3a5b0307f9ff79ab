#include "port_list.h"

#include <algorithm>
#include <cmath>

namespace {

struct TNameParts {
    std::string_view prefix;
    std::string_view number;  // trailing digits without leading zeros
    bool hasNumber = false;
};

TNameParts Split(std::string_view name) {
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    TNameParts parts{name.substr(0, start), name.substr(start), start < name.size()};
    while (parts.number.size() > 1 && parts.number.front() == '0') parts.number.remove_prefix(1);
    return parts;
}

bool Listable(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos && name != kNetworkEntry;
}

}  // namespace

bool PortNameLess(std::string_view a, std::string_view b) {
    const TNameParts x = Split(a);
    const TNameParts y = Split(b);
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    if (x.hasNumber != y.hasNumber) return !x.hasNumber;
    // Digit strings compare as numbers of any length: the shorter is less.
    if (x.number.size() != y.number.size()) return x.number.size() < y.number.size();
    if (x.number != y.number) return x.number < y.number;
    return a < b;
}

bool FillComPortEntries(TPortSource& source, std::vector<TPortEntry>& entries) {
    entries.clear();
    std::vector<TPortName> names;
    for (auto& port : source.PortNames()) {
        if (names.size() == kMaxListedPorts) break;
        if (!Listable(port.name)) continue;
        // The same name twice could never be chosen apart; the first stays.
        const bool seen =
            std::any_of(names.begin(), names.end(), [&](const TPortName& n) { return n.name == port.name; });
        if (!seen) names.push_back(std::move(port));
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const TPortName& a, const TPortName& b) { return PortNameLess(a.name, b.name); });
    for (auto& port : names) entries.push_back({std::move(port.name), {}, std::move(port.path)});
    return !entries.empty();
}

std::vector<TPortEntry> ListPortEntries(TPortSource& source) {
    std::vector<TPortEntry> entries;
    const bool anyPort = FillComPortEntries(source, entries);
    entries.push_back({std::string(kNetworkEntry), std::string(kNetworkDescription), {}});
    if (!anyPort) return entries;
    try {
        tcomdevicelist devices;
        source.BuildComDeviceList(devices);
        for (auto& entry : entries) {
            if (entry.name == kNetworkEntry) continue;
            const auto device =
                std::find_if(devices.begin(), devices.end(), [&](const ttcomdevice& d) { return d.com == entry.name; });
            if (device != devices.end()) entry.description = device->devicename;
        }
    } catch (...) {
        // The descriptions are a help only: the list stays as far as it got.
    }
    return entries;
}

std::string DevicePathOf(const TPortEntry& entry) { return entry.path.empty() ? "/dev/" + entry.name : entry.path; }

int FindPortEntry(const std::vector<TPortEntry>& entries, std::string_view text) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == text) return static_cast<int>(i);
    }
    return -1;
}

bool IsOpenPortListed(const std::vector<TPortEntry>& entries, std::string_view openPort) {
    return openPort != kNetworkEntry && FindPortEntry(entries, openPort) >= 0;
}

TPortColumnWidths PortColumnWidths(const std::vector<TPortEntry>& entries,
                                   const std::function<int(const std::string&)>& nameWidth,
                                   const std::function<int(const std::string&)>& descriptionWidth) {
    int widestName = 0;
    int widestDescription = 0;
    for (const auto& entry : entries) {
        widestName = std::max(widestName, nameWidth(entry.name));
        widestDescription = std::max(widestDescription, descriptionWidth(entry.description));
    }
    TPortColumnWidths widths;
    widths.name = static_cast<int>(std::lround(1.2 * widestName));
    widths.description = static_cast<int>(std::lround(1.2 * widestDescription)) + 10;
    widths.dropDown = widths.name + widths.description;
    return widths;
}
