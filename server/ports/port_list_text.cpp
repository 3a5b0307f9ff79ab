#include "port_list_text.h"

#include <algorithm>
#include <cstdio>

#include "json_text.h"

std::string PortListLines(const std::vector<TPortEntry>& entries) {
    std::size_t widest = 0;
    for (const auto& entry : entries) widest = std::max(widest, entry.name.size());
    std::string text;
    for (const auto& entry : entries) {
        text += entry.name;
        if (!entry.description.empty()) text += std::string(widest - entry.name.size() + 2, ' ') + entry.description;
        text += '\n';
    }
    return text;
}

std::string PortListJson(const std::vector<TPortEntry>& entries) {
    std::string text = "[";
    for (const auto& entry : entries) {
        if (text.size() > 1) text += ',';
        text += "{\"name\":" + JsonString(entry.name) + ",\"description\":" + JsonString(entry.description) +
                ",\"path\":" + (entry.name == kNetworkEntry ? std::string("null") : JsonString(DevicePathOf(entry))) +
                "}";
    }
    return text + "]\n";
}
