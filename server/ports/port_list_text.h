#pragma once
// The port list as text, for a terminal or a script: the entries the
// window's list shows, in its order.

#include <string>
#include <vector>

#include "port_list.h"

// One entry a line: its name, then its description in a column of its own.
std::string PortListLines(const std::vector<TPortEntry>& entries);

// A JSON array of {"name", "description", "path"}; the path of the network
// entry is null.
std::string PortListJson(const std::vector<TPortEntry>& entries);
