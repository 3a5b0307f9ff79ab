#include "qt_device_change.h"

#include <QSocketNotifier>

TDeviceChangeNotifier::TDeviceChangeNotifier(const platform::DeviceDatabase* database,
                                             std::function<void(platform::DeviceEvent)> onEvent,
                                             QObject* parent)
    : QObject(parent), source_(database), onEvent_(std::move(onEvent)) {
    for (int fd : source_.Descriptors()) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, &TDeviceChangeNotifier::ReadEvents);
        notifiers_.push_back(std::move(notifier));
    }
}

TDeviceChangeNotifier::~TDeviceChangeNotifier() = default;

void TDeviceChangeNotifier::ReadEvents() {
    for (platform::DeviceEvent event : source_.ReadEvents()) onEvent_(event);
}
