#pragma once
// A fixed-size ring of trace entries that several threads push into and
// one thread takes from. Pushing never blocks and never allocates: a full
// ring drops the entry and counts it. The ring's memory is made once, by
// the constructor.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "trace_entry.h"

class TTraceRing {
public:
    // `capacity` is rounded up to a power of two.
    explicit TTraceRing(std::size_t capacity);
    TTraceRing(const TTraceRing&) = delete;
    TTraceRing& operator=(const TTraceRing&) = delete;

    // Any thread. False when the ring was full and the entry is dropped.
    bool Push(const TTraceEntry& entry) noexcept;
    // The one taking thread: the oldest entry, false when none is complete.
    bool Pop(TTraceEntry& entry) noexcept;
    // Entries dropped since the ring was made.
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    std::size_t Capacity() const noexcept { return mask_ + 1; }

private:
    // A cell's sequence says whose turn it is: equal to the push position
    // when free for that push, one more once filled for the pop there.
    struct TCell {
        std::atomic<std::size_t> sequence;
        TTraceEntry entry;
    };

    std::size_t mask_;
    std::unique_ptr<TCell[]> cells_;
    alignas(64) std::atomic<std::size_t> pushAt_{0};
    alignas(64) std::atomic<std::size_t> popAt_{0};
    std::atomic<std::uint64_t> dropped_{0};
};
