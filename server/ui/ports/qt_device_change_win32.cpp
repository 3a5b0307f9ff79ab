#include "qt_device_change.h"

#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

// The system sends WM_DEVICECHANGE to every top-level window; the server
// registers for nothing more. Its first parameter is the event code.

namespace {

constexpr WPARAM kDevNodesChanged = 0x0007;       // DBT_DEVNODES_CHANGED
constexpr WPARAM kDeviceArrival = 0x8000;         // DBT_DEVICEARRIVAL
constexpr WPARAM kDeviceRemoveComplete = 0x8004;  // DBT_DEVICEREMOVECOMPLETE

platform::TDeviceEvent EventOfCode(WPARAM code) {
    switch (code) {
    case kDevNodesChanged:
        return platform::TDeviceEvent::Change;
    case kDeviceArrival:
        return platform::TDeviceEvent::Arrival;
    case kDeviceRemoveComplete:
        return platform::TDeviceEvent::Removal;
    default:
        return platform::TDeviceEvent::Other;
    }
}

}  // namespace

struct TDeviceChangeNotifier::TState : QAbstractNativeEventFilter {
    explicit TState(std::function<void(platform::TDeviceEvent)> onEvent) : onEvent(std::move(onEvent)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") return false;
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_DEVICECHANGE) onEvent(EventOfCode(msg->wParam));
        // The message goes on to its default handling.
        return false;
    }

    std::function<void(platform::TDeviceEvent)> onEvent;
};

// The device list is the database's, read when the rebuild runs; no
// source of events is needed beside the system's message.
TDeviceChangeNotifier::TDeviceChangeNotifier(const platform::TDeviceDatabase*,
                                             std::function<void(platform::TDeviceEvent)> onEvent, QObject* parent)
    : QObject(parent), state_(std::make_unique<TState>(std::move(onEvent))) {
    QCoreApplication::instance()->installNativeEventFilter(state_.get());
}

TDeviceChangeNotifier::~TDeviceChangeNotifier() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(state_.get());
}
