#pragma once
// Log texts of the exchange threads on their way to the thread that owns
// the log: the GUI thread, or the main loop of a headless run. Each text
// is copied into the queue when it is handed over, so it stays valid
// however long it waits and whatever becomes of the thread that sent it.
// Handing over never allocates: the queue holds a fixed number of slots of
// fixed size, made when the queue is made.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "log.h"

class TLogQueue {
public:
    // Texts longer than this are cut; the threads' texts are far shorter.
    static constexpr std::size_t kTextMax = 127;

    explicit TLogQueue(std::size_t capacity = 1024);
    TLogQueue(const TLogQueue&) = delete;
    TLogQueue& operator=(const TLogQueue&) = delete;

    // Called after every hand-over, on the handing thread, outside the
    // queue's lock: a window sets it to post a drain to its own thread.
    // Set it before any thread hands over texts.
    std::function<void()> OnQueued;

    // Copies `text` into the queue, from any thread. When the queue is full
    // the text is dropped and counted.
    void Queue(std::string_view text) noexcept;

    // Writes every waiting text to `log` as "%s" + CR LF, oldest first, and
    // tells how many it wrote. Called by the log's owner only.
    int Drain(TLog& log);

    std::size_t Waiting() const;
    std::uint64_t Dropped() const;

private:
    struct TSlot {
        std::array<char, kTextMax + 1> text;
        std::size_t length;
    };

    // Guards the slots and the counts below: the threads push, the main
    // thread drains.
    mutable std::mutex mutex_;
    std::vector<TSlot> slots_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::uint64_t dropped_ = 0;
};
