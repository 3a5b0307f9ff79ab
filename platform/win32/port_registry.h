#pragma once
// The COM ports the system lists in its device map, by name ("COM3"): what
// the port list shows and what the device-change poll compares.

#include <string>
#include <vector>

namespace platform::win32 {

// In the order of the registry's values; empty when the map is missing.
std::vector<std::string> ListedPortNames();

}  // namespace platform::win32
