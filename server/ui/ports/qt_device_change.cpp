#include "qt_device_change.h"

#include <QSocketNotifier>
#include <vector>

struct TDeviceChangeNotifier::TState {
    TState(const platform::TDeviceDatabase* database, std::function<void(platform::TDeviceEvent)> onEvent)
        : source(database), onEvent(std::move(onEvent)) {}

    void ReadEvents() {
        for (platform::TDeviceEvent event : source.ReadEvents()) onEvent(event);
    }

    platform::TDeviceEventSource source;
    std::function<void(platform::TDeviceEvent)> onEvent;
    // Declared after the source so that they go before its descriptors close.
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
};

TDeviceChangeNotifier::TDeviceChangeNotifier(const platform::TDeviceDatabase* database,
                                             std::function<void(platform::TDeviceEvent)> onEvent, QObject* parent)
    : QObject(parent), state_(std::make_unique<TState>(database, std::move(onEvent))) {
    for (int fd : state_->source.Descriptors()) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this] { state_->ReadEvents(); });
        state_->notifiers.push_back(std::move(notifier));
    }
}

TDeviceChangeNotifier::~TDeviceChangeNotifier() = default;
