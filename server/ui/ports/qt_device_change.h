#pragma once
// The device-change rule on Qt's event loop: a QTimer as the rebuild timer,
// and the device notices delivered through socket notifiers.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "device_change.h"

class QSocketNotifier;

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
    TDeviceChangeNotifier(const platform::DeviceDatabase* database,
                          std::function<void(platform::DeviceEvent)> onEvent, QObject* parent = nullptr);
    ~TDeviceChangeNotifier() override;

private:
    void ReadEvents();

    platform::DeviceEventSource source_;
    std::function<void(platform::DeviceEvent)> onEvent_;
    // Declared after the source so that they go before its descriptors close.
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};
