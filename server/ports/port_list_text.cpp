#include "port_list_text.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\b':
            quoted += "\\b";
            break;
        case '\f':
            quoted += "\\f";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                quoted += escaped;
            } else {
                // Everything else, UTF-8 included, stands as it is.
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

}  // namespace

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
