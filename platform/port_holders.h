#pragma once
// Which other programs hold a serial port open, so that a program that
// only looks at the bus (a scan) can leave a port alone that another one
// drives, and say who that is.

#include <string>
#include <vector>

namespace platform {

struct TPortHolder {
    int pid = 0;
    std::string program;  // its name as the system shows it; empty when unknown
    friend bool operator==(const TPortHolder&, const TPortHolder&) = default;
};

// The processes other than this one that have the terminal `path` open, as
// far as this user may see. The far end of a pseudo-terminal (the simulator
// that holds its master, and the slave beside it) is the line itself, not a
// holder. Empty where the system does not show them (Windows, where a port
// is never shared: its open fails instead).
std::vector<TPortHolder> OtherHoldersOf(const std::string& path);

}  // namespace platform
