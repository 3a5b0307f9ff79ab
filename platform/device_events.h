#pragma once
// Notices of serial devices arriving and leaving: the device database's
// "tty" events and changes in the virtual port folder.

#include <memory>
#include <vector>

#include "serial_ports.h"

namespace platform {

enum class TDeviceEvent {
    Arrival,  // a device or a virtual port appeared
    Removal,  // a device or a virtual port went away
    Change,   // a device changed, or events were lost
    Other,    // anything else the database reports
};

class TDeviceEventSource {
public:
    // Watches the virtual port folder (made when missing) and, when
    // `database` is given and bound, its "tty" events.
    explicit TDeviceEventSource(const TDeviceDatabase* database);
    ~TDeviceEventSource();
    TDeviceEventSource(const TDeviceEventSource&) = delete;
    TDeviceEventSource& operator=(const TDeviceEventSource&) = delete;

    // Descriptors that turn readable when events wait, for the event loop.
    std::vector<int> Descriptors() const;
    // Takes every waiting event without blocking.
    std::vector<TDeviceEvent> ReadEvents();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

}  // namespace platform
