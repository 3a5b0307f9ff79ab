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

namespace {

// What a client refuses to take for the block, and says (the Python
// package applies the same rule with the same texts):
// - nothing under the name: "... does not exist (is dbserver running?)";
// - anything but a regular file (a FIFO, a folder): "... is not used: it
//   is no regular file";
// - a file with more than one name (its link count is not 1: another
//   user's hard link to a robot's block or to a file that is not one):
//   "... is not used: N names lead to it, so it may be another block or
//   file";
// - a file smaller than the block: "... is smaller than 524288 bytes".
std::string WhyNotOpened(const std::string& name, const platform::TSharedMemoryHandle& opened) {
    const std::string block = "shared memory block " + name;
    switch (opened.refusal) {
    case platform::SharedMemoryRefusal::NotRegular:
        return block + " is not used: it is no regular file";
    case platform::SharedMemoryRefusal::Linked:
        return block + " is not used: " + std::to_string(opened.links) +
               " names lead to it, so it may be another block or file";
    case platform::SharedMemoryRefusal::OtherUser:
    case platform::SharedMemoryRefusal::None:
        break;
    }
    if (opened.error == ENOENT) return block + " does not exist (is dbserver running?)";
    if (opened.existed) return block + " is smaller than " + std::to_string(DBS_MEMMAP_SIZE) + " bytes";
    return "cannot open " + block + ": " + std::strerror(opened.error);
}

}  // namespace

TBlockClient TBlockClient::Open(const std::string& name) {
    TBlockClient client;
    client.name_ = name;
    const auto opened = platform::OpenSharedMemory(name, DBS_MEMMAP_SIZE);
    if (opened.handle < 0) {
        client.error_ = WhyNotOpened(name, opened);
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
