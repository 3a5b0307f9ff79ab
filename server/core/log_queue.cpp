#include "log_queue.h"

#include <algorithm>
#include <cstring>

TLogQueue::TLogQueue(std::size_t capacity) : slots_(std::max<std::size_t>(capacity, 1)) {}

void TLogQueue::Queue(std::string_view text) noexcept {
    {
        std::lock_guard lock(mutex_);
        if (count_ == slots_.size()) {
            ++dropped_;
            return;
        }
        TSlot& slot = slots_[(first_ + count_) % slots_.size()];
        slot.length = std::min(text.size(), kTextMax);
        std::memcpy(slot.text.data(), text.data(), slot.length);
        slot.text[slot.length] = '\0';
        ++count_;
    }
    if (OnQueued) OnQueued();
}

int TLogQueue::Drain(TLog& log) {
    int written = 0;
    for (;;) {
        // The log is written outside the lock, so a slow log never holds
        // up a thread that hands over a text.
        TSlot slot;
        {
            std::lock_guard lock(mutex_);
            if (count_ == 0) return written;
            slot = slots_[first_];
            first_ = (first_ + 1) % slots_.size();
            --count_;
        }
        log.DoPrintf("%s\r\n", slot.text.data());
        ++written;
    }
}

std::size_t TLogQueue::Waiting() const {
    std::lock_guard lock(mutex_);
    return count_;
}

std::uint64_t TLogQueue::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}
