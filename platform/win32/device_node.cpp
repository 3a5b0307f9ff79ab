#include "device_node.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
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

// Any COM name: whether the device is there only its open tells, as a
// port of wine's device folder is not among the system's device names.
bool IsTerminalDevice(const std::string& path) { return !ComName(path).empty(); }

// A COM device not in the registry's list (a port that a virtual pair or
// wine's device folder provides) is still opened by its device name, and
// from COM10 on only with the "\\.\" form.
std::string DevicePathOfPortText(const std::string& text) {
    if (ComName(text).empty()) return {};
    return text.starts_with("\\\\.\\") ? text : "\\\\.\\" + text;
}

const char* PortPathText() { return "a COM device that is not listed (COM9 or \\\\.\\COM9)"; }

// A COM device has no node to look at. After a failed open, a name that the
// system has no device of is told as missing; one it has, its open tells.
TDeviceNodeProblem CheckDeviceNode(const std::string& path) {
    const std::string name(ComName(path));
    char target[512];
    if (!name.empty() && QueryDosDeviceA(name.c_str(), target, sizeof target) == 0 &&
        GetLastError() == ERROR_FILE_NOT_FOUND)
        return {ENOENT, {}};
    return {};
}

// An open of a COM port is exclusive already; its error tells.
bool TerminalClaimedByAnother(const std::string&) { return false; }

}  // namespace platform
