#pragma once
// A client's reading of the server's status record: a copy of it, and
// whether a live server stands behind the block. Used by dbclient and tests.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbserver/status.h"

struct TServerState {
    // A record of this version was read; `record` holds the copy.
    bool read = false;
    bool alive = false;
    // Why no live server is behind the block, when none is.
    std::string problem;
    // How long ago the last heartbeat was, microseconds (with `read`).
    std::uint64_t heartbeatAge = 0;
    TStatusRecord record{};
};

// Reads the record of the block `blockName`.
TServerState ReadServerState(const std::string& blockName);

// Judges a copy taken at `now` (MonotonicMicroseconds): a record that is
// not zero, with a heartbeat younger than DBS_STATUS_STALE_US, of a process
// that `exists`.
TServerState JudgeServerState(const TStatusRecord& record, std::uint64_t now, bool exists);

// A text field of the record, up to its NUL or its end.
template <std::size_t N>
std::string RecordText(const char (&field)[N]) {
    std::size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field, length);
}
