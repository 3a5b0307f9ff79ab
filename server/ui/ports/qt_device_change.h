#pragma once
// The device-change rule on Qt's event loop: a QTimer as the rebuild timer,
// and the device notices: on Linux the platform layer's events through
// socket notifiers (qt_device_change.cpp), on Windows the system's
// WM_DEVICECHANGE through a native event filter (qt_device_change_win32.cpp).

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "device_change.h"

// A single-shot QTimer seen as the rebuild timer.
class TQtOneShotTimer : public TOneShotTimer {
public:
    explicit TQtOneShotTimer(QTimer& timer) : timer_(timer) {}
    void Start() override { timer_.start(); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }

private:
    QTimer& timer_;
};

// Hands each device notice to `onEvent` on the GUI thread.
class TDeviceChangeNotifier : public QObject {
    Q_OBJECT

public:
    // `database` may be null (or unbound): then the virtual ports alone.
    TDeviceChangeNotifier(const platform::TDeviceDatabase* database,
                          std::function<void(platform::TDeviceEvent)> onEvent, QObject* parent = nullptr);
    ~TDeviceChangeNotifier() override;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};
