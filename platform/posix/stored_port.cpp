#include "stored_port.h"

namespace platform {

std::string StoredPortOf(const std::string& entryName) { return entryName; }

std::string PortEntryOfStored(const std::string& stored) { return stored; }

const char* DefaultStoredPort() { return ""; }

}  // namespace platform
