#include "block_client.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "shared_memory.h"

TBlockClient::~TBlockClient() { Close(); }

TBlockClient::TBlockClient(TBlockClient&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      map_(std::exchange(other.map_, nullptr)),
      name_(std::move(other.name_)),
      error_(std::move(other.error_)) {}

TBlockClient& TBlockClient::operator=(TBlockClient&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
        map_ = std::exchange(other.map_, nullptr);
        name_ = std::move(other.name_);
        error_ = std::move(other.error_);
    }
    return *this;
}

TBlockClient TBlockClient::Open(const std::string& name) {
    TBlockClient client;
    client.name_ = name;
    const auto opened = platform::OpenSharedMemory(name, DBS_MEMMAP_SIZE);
    if (opened.handle < 0) {
        client.error_ = opened.error == ENOENT
                            ? "shared memory block " + name + " does not exist (is dbserver running?)"
                        : opened.existed ? "shared memory block " + name + " is smaller than " +
                                               std::to_string(DBS_MEMMAP_SIZE) + " bytes"
                                         : "cannot open shared memory block " + name + ": " +
                                               std::strerror(opened.error);
        return client;
    }
    client.handle_ = opened.handle;
    void* address = platform::MapSharedMemory(opened.handle, DBS_MEMMAP_SIZE);
    if (address == nullptr) {
        client.error_ = "cannot map shared memory block " + name + ": " + std::strerror(errno);
        client.Close();
        return client;
    }
    client.map_ = static_cast<PMemMap>(address);
    return client;
}

TBlockClient::TResize TBlockClient::KeepWhole() {
    if (!IsOpen()) return TResize::None;
    const auto repairs = platform::KeepSharedMemoryWhole(map_);
    if (repairs.privatePages > 0 || repairs.failed) return TResize::Lost;
    return repairs.resized > 0 ? TResize::Restored : TResize::None;
}

void TBlockClient::Close() {
    platform::UnmapSharedMemory(map_, DBS_MEMMAP_SIZE);
    map_ = nullptr;
    platform::CloseSharedMemory(handle_);
    handle_ = -1;
}
