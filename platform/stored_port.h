#pragma once
// The port as the settings file keeps it ("SYS"/"COM"): on Windows the
// number n of the entry COMn, as the settings of the first Windows programs
// of this kind hold it; on Linux the entry's name (ttyUSB0), which carries
// no number of that kind.

#include <string>

namespace platform {

// What is written for the port list entry `entryName`.
std::string StoredPortOf(const std::string& entryName);

// The entry name that the stored text `stored` stands for.
std::string PortEntryOfStored(const std::string& stored);

// The stored text of a start with no port in its settings: COM1 on
// Windows (selected when it is listed); none on Linux, where the first
// serial port (ttyS0) is nearly always there and often the board's
// console: there the target file's port stands.
const char* DefaultStoredPort();

}  // namespace platform
