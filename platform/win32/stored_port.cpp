#include "stored_port.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

// COM7 is kept as 7; any other entry (a name of its own) as it is.
std::string StoredPortOf(const std::string& entryName) {
    if (entryName.size() > 3 && entryName.compare(0, 3, "COM") == 0 && AllDigits(entryName.substr(3)))
        return entryName.substr(3);
    return entryName;
}

std::string PortEntryOfStored(const std::string& stored) { return AllDigits(stored) ? "COM" + stored : stored; }

const char* DefaultStoredPort() { return "1"; }

}  // namespace platform
