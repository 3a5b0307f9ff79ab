#pragma once
// Private block names, so tests never touch a running server's block.

#include <unistd.h>

#include <string>

#include "shared_memory.h"

inline std::string PrivateBlockName() {
    static int counter = 0;
    return "/dbserver-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Removes the name when the test ends, whatever happened.
class TBlockNameGuard {
public:
    TBlockNameGuard() : name(PrivateBlockName()) {}
    ~TBlockNameGuard() { platform::RemoveSharedMemory(name); }
    const std::string name;
};
