#pragma once
// What the node of a serial device tells without opening it. Opening is no
// way to find out: an open raises the modem lines of a device that nobody
// holds (a board that takes DTR as its reset restarts), and the port would
// then be held, however briefly, by the one who only asked.

#include <string>

namespace platform {

// True for a character device that is a terminal: a pseudo-terminal, or a
// device of the system's "tty" class. Links are followed.
bool IsTerminalDevice(const std::string& path);

// Why an open of `path` for reading and writing would fail, as far as the
// node shows. A device that another program holds, or one that refuses its
// line settings, shows nothing here.
struct DeviceNodeProblem {
    int error = 0;      // an errno value (ENOENT, EISDIR, ENOTTY, EACCES, ...); 0: none
    std::string group;  // EACCES, where the node's group may read and write it: its name
};
DeviceNodeProblem CheckDeviceNode(const std::string& path);

}  // namespace platform
