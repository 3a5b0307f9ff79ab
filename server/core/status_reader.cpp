#include "status_reader.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "process_alive.h"
#include "shared_memory.h"
#include "status_record.h"

namespace {

// The copy is taken by a plain read while the server writes: it is taken
// again while the strings were being rewritten or a second copy differs in
// the fields that are written together.
bool Settled(const TStatusRecord& first, const TStatusRecord& second) {
    return (first.identity & 1u) == 0 && first.identity == second.identity && first.heartbeat == second.heartbeat &&
           first.pid == second.pid && first.magic == second.magic;
}

}  // namespace

TServerState JudgeServerState(const TStatusRecord& record, std::uint64_t now, bool exists) {
    TServerState state;
    state.record = record;
    if (record.magic != DBS_STATUS_MAGIC || record.size != DBS_STATUS_SIZE) {
        state.problem = "its status record holds no dbserver status";
        return state;
    }
    if (record.version != DBS_STATUS_VERSION) {
        state.problem = "its status record is of version " + std::to_string(record.version) + ", this client reads " +
                        std::to_string(DBS_STATUS_VERSION);
        return state;
    }
    state.read = true;
    const std::string server = "dbserver (pid " + std::to_string(record.pid) + ")";
    if (record.heartbeat == 0) {
        state.problem = server + " has ended";
        return state;
    }
    state.heartbeatAge = now > record.heartbeat ? now - record.heartbeat : 0;
    if (!exists) {
        state.problem = server + " is gone";
    } else if (state.heartbeatAge > DBS_STATUS_STALE_US) {
        state.problem = server + " has not been heard of for " + std::to_string(state.heartbeatAge / 1000) + " ms";
    } else {
        state.alive = true;
    }
    return state;
}

TServerState ReadServerState(const std::string& blockName) {
    const std::string name = StatusRecordName(blockName);
    TServerState state;
    TStatusRecord first{};
    TStatusRecord second{};
    platform::TSharedMemoryCopy copy;
    for (int attempt = 0; attempt < 20; ++attempt) {
        copy = platform::ReadSharedMemory(name, &first, sizeof first);
        if (copy.copied) copy = platform::ReadSharedMemory(name, &second, sizeof second);
        if (!copy.copied || Settled(first, second)) break;
    }
    if (!copy.copied) {
        state.problem = copy.error == ENOENT ? "there is no status record " + name + ": no dbserver runs on it"
                        : copy.refusal != platform::SharedMemoryRefusal::None
                            ? "its status record " + name + " is not used: it is no regular file, or has hard links"
                            : "its status record " + name + " cannot be read: " + std::strerror(copy.error);
        return state;
    }
    if (copy.length < sizeof first) {
        state.problem = "its status record " + name + " is too short";
        return state;
    }
    // Only the block's owner may have made the record; another user's
    // could say anything.
    const auto blockOwner = platform::SharedMemoryOwner(blockName);
    if (blockOwner && *blockOwner != copy.owner) {
        state.problem = "its status record " + name + " belongs to another user than the block";
        return state;
    }
    return JudgeServerState(second, MonotonicMicroseconds(), platform::ProcessExists(second.pid));
}
