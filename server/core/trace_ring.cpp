#include "trace_ring.h"

namespace {

std::size_t PowerOfTwoAtLeast(std::size_t wanted) {
    std::size_t size = 1;
    while (size < wanted) size <<= 1;
    return size;
}

}  // namespace

TTraceRing::TTraceRing(std::size_t capacity)
    : mask_(PowerOfTwoAtLeast(capacity < 2 ? 2 : capacity) - 1), cells_(std::make_unique<TCell[]>(mask_ + 1)) {
    for (std::size_t k = 0; k <= mask_; ++k) cells_[k].sequence.store(k, std::memory_order_relaxed);
}

bool TTraceRing::Push(const TTraceEntry& entry) noexcept {
    std::size_t at = pushAt_.load(std::memory_order_relaxed);
    for (;;) {
        TCell& cell = cells_[at & mask_];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto lead = static_cast<std::ptrdiff_t>(sequence - at);
        if (lead == 0) {
            // Another pusher may take this place first; then try the next.
            if (pushAt_.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
                cell.entry = entry;
                cell.sequence.store(at + 1, std::memory_order_release);
                return true;
            }
        } else if (lead < 0) {
            // The cell still holds an entry a lap behind: the ring is full.
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            at = pushAt_.load(std::memory_order_relaxed);
        }
    }
}

bool TTraceRing::Pop(TTraceEntry& entry) noexcept {
    const std::size_t at = popAt_.load(std::memory_order_relaxed);
    TCell& cell = cells_[at & mask_];
    const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
    if (static_cast<std::ptrdiff_t>(sequence - (at + 1)) < 0) return false;
    entry = cell.entry;
    popAt_.store(at + 1, std::memory_order_relaxed);
    cell.sequence.store(at + mask_ + 1, std::memory_order_release);
    return true;
}
