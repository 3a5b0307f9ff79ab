#include "block_client.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "shared_memory.h"

TBlockClient::~TBlockClient() { Close(); }

TBlockClient::TBlockClient(TBlockClient&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      map_(std::exchange(other.map_, nullptr)),
      error_(std::move(other.error_)) {}

TBlockClient& TBlockClient::operator=(TBlockClient&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
        map_ = std::exchange(other.map_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

TBlockClient TBlockClient::Open(const std::string& name) {
    TBlockClient client;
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

void TBlockClient::Close() {
    platform::UnmapSharedMemory(map_, DBS_MEMMAP_SIZE);
    map_ = nullptr;
    platform::CloseSharedMemory(handle_);
    handle_ = -1;
}
