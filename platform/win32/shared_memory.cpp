#include "shared_memory.h"

#include <cerrno>
#include <cstring>

#include "win_handles.h"

// A file mapping in the paging file: the system keeps its size, removes it
// with the last handle, and no other process can shrink it under a view.

namespace platform {

using win32::HandleToInt;
using win32::IntToHandle;

namespace {

TSharedMemoryHandle Failed() {
    TSharedMemoryHandle result;
    result.error = static_cast<int>(GetLastError());
    return result;
}

}  // namespace

// The mapping's default security: its maker and the administrators may
// write it, so `writers` has nothing to change.
TSharedMemoryHandle CreateOrOpenSharedMemory(const std::string& name, std::size_t size, TSharedMemoryWriters) {
    const auto high = static_cast<DWORD>(static_cast<unsigned long long>(size) >> 32);
    const auto low = static_cast<DWORD>(size & 0xFFFFFFFFu);
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, high, low, win32::Wide(name).c_str());
    if (mapping == nullptr) return Failed();
    TSharedMemoryHandle result;
    // The existing mapping comes back with its own size, which a view then
    // checks.
    result.existed = GetLastError() == ERROR_ALREADY_EXISTS;
    result.handle = HandleToInt(mapping);
    return result;
}

TSharedMemoryHandle OpenSharedMemory(const std::string& name, std::size_t size) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, win32::Wide(name).c_str());
    if (mapping == nullptr) return Failed();
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    if (view == nullptr) {
        TSharedMemoryHandle result = Failed();
        CloseHandle(mapping);
        return result;
    }
    UnmapViewOfFile(view);
    TSharedMemoryHandle result;
    result.existed = true;
    result.handle = HandleToInt(mapping);
    return result;
}

TSharedMemoryCopy ReadSharedMemory(const std::string& name, void* buffer, std::size_t size) {
    TSharedMemoryCopy copy;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, win32::Wide(name).c_str());
    if (mapping == nullptr) {
        copy.error = GetLastError() == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
        return copy;
    }
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    if (view == nullptr) {
        copy.error = EINVAL;  // smaller than asked
    } else {
        std::memcpy(buffer, view, size);
        copy.length = size;
        copy.copied = true;
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return copy;
}

std::optional<unsigned> SharedMemoryOwner(const std::string&) { return std::nullopt; }

void* MapSharedMemory(int handle, std::size_t size) {
    // A mapping smaller than `size` refuses the view.
    return MapViewOfFile(IntToHandle(handle), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
}

void UnmapSharedMemory(void* address, std::size_t) {
    if (address != nullptr) UnmapViewOfFile(address);
}

TSharedMemoryRepairs KeepSharedMemoryWhole(void*) { return {}; }

// A name stays with its mapping while any handle is open: nobody can remove
// it or put another mapping under it.
bool SharedMemoryStillNamed(int, const std::string&) { return true; }

void CloseSharedMemory(int handle) {
    if (handle != -1 && handle != 0) CloseHandle(IntToHandle(handle));
}

// The name goes with the last handle; there is nothing to remove by name.
bool RemoveSharedMemory(const std::string&) { return true; }

}  // namespace platform
