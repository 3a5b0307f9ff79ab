#pragma once
// dbserver --trace FILE: every call into the driver, of every thread, as
// one line of FILE: time (monotonic microseconds), thread, call, arguments,
// result, status word and duration. The driver's entry points in DriverApi
// are replaced by recording ones that call the driver's own; a call records
// itself into a fixed-size ring, which a background thread writes to the
// file, so no exchange thread ever blocks, allocates or waits on the disk
// for it. What a full ring drops is counted in the file. Without a trace
// DriverApi holds the driver's own entries: nothing is spent.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "trace_entry.h"
#include "trace_ring.h"

struct TDriverApi;

// The name the calling thread's driver calls are traced under; "main" unless
// the thread said otherwise. `name` must stay valid for the thread's life.
void SetTraceThreadName(const char* name) noexcept;

// One line for `entry`, without the line end.
std::string FormatTraceLine(const TTraceEntry& entry);

class TDriverTrace {
public:
    static constexpr std::size_t kRingEntries = 8192;
    // How often the writer takes what the ring holds.
    static constexpr int kWriteEveryMs = 20;

    // Opens (truncates) `path` and starts the writer; Error() says why not.
    explicit TDriverTrace(const std::filesystem::path& path, std::size_t ringEntries = kRingEntries);
    // Restores no entry point (see Unwrap); writes what is left, ends the
    // writer and closes the file.
    ~TDriverTrace();
    TDriverTrace(const TDriverTrace&) = delete;
    TDriverTrace& operator=(const TDriverTrace&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Error() const { return error_; }
    const std::filesystem::path& Path() const { return path_; }

    // Main thread, while no exchange thread runs: puts the recording entries
    // in `api` in place of the bound driver's, which they call. Again after
    // every bind.
    void Wrap(TDriverApi& api);
    // Any thread: records one call (the recording entries call it).
    void Record(const TTraceEntry& entry) noexcept;

private:
    void Write();
    void WriteWaiting();

    std::filesystem::path path_;
    std::string error_;
    std::FILE* file_ = nullptr;
    TTraceRing ring_;
    std::uint64_t reportedDrops_ = 0;
    std::uint64_t written_ = 0;
    // Guards stop_, which ends the writer's wait.
    std::mutex stopMutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread writer_;
};
