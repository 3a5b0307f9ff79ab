#include "device_node.h"

#include <windows.h>

#include <cctype>
#include <string_view>

namespace platform {

namespace {

// "\\.\COMn" or "COMn": the names of the system's serial devices; the
// name without the "\\.\".
std::string_view ComName(std::string_view name) {
    if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
    if (name.size() < 4) return {};
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return {};
    for (std::size_t i = 3; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return {};
    return name;
}

}  // namespace

// A COM name that the system has a device of, in its registry's list or
// not (a port of a virtual pair, of wine's device folder).
bool IsTerminalDevice(const std::string& path) {
    const std::string name(ComName(path));
    char target[512];
    return !name.empty() && QueryDosDeviceA(name.c_str(), target, sizeof target) != 0;
}

// A COM device not in the registry's list (a port that a virtual pair or
// wine's device folder provides) is still opened by its device name, and
// from COM10 on only with the "\\.\" form.
std::string DevicePathOfPortText(const std::string& text) {
    if (ComName(text).empty()) return {};
    return text.starts_with("\\\\.\\") ? text : "\\\\.\\" + text;
}

const char* PortPathText() { return "a COM device that is not listed (COM9 or \\\\.\\COM9)"; }

// A COM device has no node to look at; its open tells.
TDeviceNodeProblem CheckDeviceNode(const std::string&) { return {}; }

// An open of a COM port is exclusive already; its error tells.
bool TerminalClaimedByAnother(const std::string&) { return false; }

}  // namespace platform
