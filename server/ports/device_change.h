#pragma once
// Device-change handling: a burst of notices gives one port list rebuild,
// 300 ms after the first of them.

#include <chrono>
#include <functional>
#include <optional>

#include "device_events.h"

inline constexpr std::chrono::milliseconds kPortRebuildDelay{300};

// The main window's one-shot rebuild timer (Timer1), as an event loop or a
// test provides it. Like a QTimer, Start on a running timer restarts it.
class TOneShotTimer {
public:
    virtual ~TOneShotTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

// Arrivals, removals and changes alter the port list; nothing else does.
bool StartsPortRebuild(platform::TDeviceEvent event);

// Starts `timer` for an event that alters the port list. A running timer
// is left alone, so the rebuild comes 300 ms after the first event.
void WmDevChange(TOneShotTimer& timer, platform::TDeviceEvent event);

// A timer over an injected monotonic clock, for event loops without Qt and
// for tests. The handler runs from Poll once the interval has passed; like
// Timer1 it fires again each interval until stopped.
class TDeadlineTimer : public TOneShotTimer {
public:
    using TClock = std::chrono::steady_clock;

    TDeadlineTimer(std::chrono::milliseconds interval, std::function<TClock::time_point()> now,
                   std::function<void()> onTimer);

    void Start() override;
    void Stop() override { deadline_.reset(); }
    bool IsActive() const override { return deadline_.has_value(); }

    // Runs the handler when it is due.
    void Poll();
    // How long the event loop may wait before the next Poll; nullopt when
    // the timer is stopped.
    std::optional<TClock::duration> Remaining() const;

private:
    std::chrono::milliseconds interval_;
    std::function<TClock::time_point()> now_;
    std::function<void()> onTimer_;
    std::optional<TClock::time_point> deadline_;
};
