#include "device_change.h"

#include <algorithm>

bool StartsPortRebuild(platform::DeviceEvent event) {
    switch (event) {
    case platform::DeviceEvent::Arrival:
    case platform::DeviceEvent::Removal:
    case platform::DeviceEvent::Change:
        return true;
    case platform::DeviceEvent::Other:
        break;
    }
    return false;
}

void WmDevChange(TOneShotTimer& timer, platform::DeviceEvent event) {
    if (StartsPortRebuild(event) && !timer.IsActive()) timer.Start();
}

TDeadlineTimer::TDeadlineTimer(std::chrono::milliseconds interval, std::function<Clock::time_point()> now,
                               std::function<void()> onTimer)
    : interval_(interval), now_(std::move(now)), onTimer_(std::move(onTimer)) {}

void TDeadlineTimer::Start() { deadline_ = now_() + interval_; }

void TDeadlineTimer::Poll() {
    if (!deadline_ || now_() < *deadline_) return;
    *deadline_ += interval_;
    onTimer_();
}

std::optional<TDeadlineTimer::Clock::duration> TDeadlineTimer::Remaining() const {
    if (!deadline_) return std::nullopt;
    return std::max(Clock::duration::zero(), *deadline_ - now_());
}
