#pragma once
// Why a serial port did not open, in the words the log and standard error
// give it. A driver says no more than that it failed, so the device node is
// asked; the port is opened again only to tell whether another program
// claimed it (see device_node.h).

#include <string>

// "<path>: <reason>", and for a permission error the group the user must be
// in, when being in it would help.
std::string PortOpenReason(const std::string& path);
