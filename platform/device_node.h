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

// The device path that a port text of the command line spells, or empty
// when the text is a name to look up in the port list: on Linux a text
// holding a '/', on Windows "COMn" or "\\.\COMn" (given in the second
// form). A bare name never means a file of the current folder.
std::string DevicePathOfPortText(const std::string& text);

// How a port is given by its path, for --help: "the path of a terminal
// device", on Windows a COM device's name.
const char* PortPathText();

// Why an open of `path` for reading and writing would fail, as far as the
// node shows. A device that another program holds, or one that refuses its
// line settings, shows nothing here.
struct TDeviceNodeProblem {
    int error = 0;      // an errno value (ENOENT, EISDIR, ENOTTY, EACCES, ...); 0: none
    std::string group;  // EACCES, where the node's group may read and write it: its name
};
TDeviceNodeProblem CheckDeviceNode(const std::string& path);

// Whether another program holds the terminal `path` claimed exclusively, so
// that an open of ours fails with EBUSY. The node does not show this; an
// open must ask. Meant only for after an open of the port has just failed
// with nothing on the node to say why: then the open here, which neither
// waits for carrier nor takes the terminal as controlling terminal, either
// fails at once without touching the device (claimed), or repeats on a
// device that the failed open just opened and closed (not claimed), and is
// closed at once. Root is never refused a claimed terminal, so for root
// this asks nothing and says false.
bool TerminalClaimedByAnother(const std::string& path);

}  // namespace platform
