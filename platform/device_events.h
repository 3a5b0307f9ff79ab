#pragma once
// Notices of serial devices arriving and leaving: the device database's
// "tty" events and changes in the virtual port folder.

#include <memory>
#include <vector>

#include "serial_ports.h"

namespace platform {

enum class DeviceEvent {
    Arrival,  // a device or a virtual port appeared
    Removal,  // a device or a virtual port went away
    Change,   // a device changed, or events were lost
    Other,    // anything else the database reports
};

class DeviceEventSource {
public:
    // Watches the virtual port folder (made when missing) and, when
    // `database` is given and bound, its "tty" events.
    explicit DeviceEventSource(const DeviceDatabase* database);
    ~DeviceEventSource();
    DeviceEventSource(const DeviceEventSource&) = delete;
    DeviceEventSource& operator=(const DeviceEventSource&) = delete;

    // Descriptors that turn readable when events wait, for the event loop.
    std::vector<int> Descriptors() const;
    // Takes every waiting event without blocking.
    std::vector<DeviceEvent> ReadEvents();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

}  // namespace platform
