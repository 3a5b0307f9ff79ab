#include "device_node.h"

#include <cctype>

namespace platform {

// "\\.\COMn" or "COMn": the names of the system's serial devices.
bool IsTerminalDevice(const std::string& path) {
    std::string_view name = path;
    if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
    if (name.size() < 4) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
    for (std::size_t i = 3; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A COM device not in the registry's list (a port that a virtual pair or
// wine's device folder provides) is still opened by its device name, and
// from COM10 on only with the "\\.\" form.
std::string DevicePathOfPortText(const std::string& text) {
    if (!IsTerminalDevice(text)) return {};
    return text.starts_with("\\\\.\\") ? text : "\\\\.\\" + text;
}

// A COM device has no node to look at; its open tells.
TDeviceNodeProblem CheckDeviceNode(const std::string&) { return {}; }

// An open of a COM port is exclusive already; its error tells.
bool TerminalClaimedByAnother(const std::string&) { return false; }

}  // namespace platform
