#pragma once
// The bus error handling behind MapSharedMemory (see shared_memory.h).

#include <cstddef>

namespace platform {

// Guards the mapping of `size` bytes at `address` of the object `handle`
// (which it duplicates, so the caller may close its own). False when it
// cannot: too many mappings, or no descriptor left.
bool GuardMapping(void* address, std::size_t size, int handle);
// Before the mapping goes.
void UnguardMapping(void* address);

}  // namespace platform
