#include "device_change.h"

#include <algorithm>

bool StartsPortRebuild(platform::TDeviceEvent event) {
    switch (event) {
    case platform::TDeviceEvent::Arrival:
    case platform::TDeviceEvent::Removal:
    case platform::TDeviceEvent::Change:
        return true;
    case platform::TDeviceEvent::Other:
        break;
    }
    return false;
}

void WmDevChange(TOneShotTimer& timer, platform::TDeviceEvent event) {
    if (StartsPortRebuild(event) && !timer.IsActive()) timer.Start();
}

TDeadlineTimer::TDeadlineTimer(std::chrono::milliseconds interval, std::function<TClock::time_point()> now,
                               std::function<void()> onTimer)
    : interval_(interval), now_(std::move(now)), onTimer_(std::move(onTimer)) {}

void TDeadlineTimer::Start() { deadline_ = now_() + interval_; }

void TDeadlineTimer::Poll() {
    if (!deadline_ || now_() < *deadline_) return;
    *deadline_ += interval_;
    onTimer_();
}

std::optional<TDeadlineTimer::TClock::duration> TDeadlineTimer::Remaining() const {
    if (!deadline_) return std::nullopt;
    return std::max(TClock::duration::zero(), *deadline_ - now_());
}
