#include "port_reopen.h"

#include <algorithm>

void TPortReopen::Lost(Clock::time_point now) {
    waiting_ = true;
    nextLook_ = now + kLookInterval;
    notBefore_ = now;
    pause_ = kFirstPause;
}

bool TPortReopen::Due(Clock::time_point now, bool changed) {
    if (!waiting_ || now < notBefore_ || (!changed && now < nextLook_)) return false;
    nextLook_ = now + kLookInterval;
    return true;
}

TPortReopen::Clock::duration TPortReopen::Failed(Clock::time_point now) {
    const Clock::duration pause = pause_;
    notBefore_ = now + pause;
    nextLook_ = std::max(nextLook_, notBefore_);
    pause_ = std::min<Clock::duration>(pause_ * 2, kLongestPause);
    return pause;
}
