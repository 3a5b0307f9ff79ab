#include "port_open_reason.h"

#include <cerrno>
#include <cstring>

#include "device_node.h"

std::string PortOpenReason(const std::string& path) {
    const platform::TDeviceNodeProblem problem = platform::CheckDeviceNode(path);
    switch (problem.error) {
    case 0:
        if (platform::TerminalClaimedByAnother(path))
            return path + ": port in use by another program (" + std::strerror(EBUSY) + ")";
        return path + ": the device refused the open or its line settings (another program may hold it)";
    case ENOTTY:
        // The system's own words ("Inappropriate ioctl for device") say it less plainly.
        return path + ": Not a terminal";
    default:
        break;
    }
    std::string reason = path + ": " + std::strerror(problem.error);
    if (!problem.group.empty())
        reason += " (the user must be in the group \"" + problem.group + "\" that owns the device)";
    return reason;
}
