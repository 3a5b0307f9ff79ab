#pragma once
// Private block names, so tests never touch a running server's block.

#include <unistd.h>

#include <string>

#include "dbserver/status.h"
#include "shared_memory.h"

inline std::string PrivateBlockName() {
    static int counter = 0;
    return "/dbserver-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Removes the name, and that of the server's status record beside it, when
// the test ends, whatever happened.
class TBlockNameGuard {
public:
    // A name left behind by a process that ended without removing it, and
    // had this one's process ID, would hand its old contents to the test.
    TBlockNameGuard() : name(PrivateBlockName()) {
        platform::RemoveSharedMemory(name);
        platform::RemoveSharedMemory(name + DBS_STATUS_SUFFIX);
    }
    ~TBlockNameGuard() {
        platform::RemoveSharedMemory(name);
        platform::RemoveSharedMemory(name + DBS_STATUS_SUFFIX);
    }
    const std::string name;
};
