#include "device_events.h"

#include <algorithm>

#include "port_registry.h"
#include "win_handles.h"

// Without a window the system sends no device-change message; the list of
// serial devices is looked at once a second instead, and a difference is
// reported as the message would have been.

namespace platform {

struct TDeviceEventSource::TState {
    const TDeviceDatabase* database = nullptr;
    HANDLE timer = nullptr;
    std::vector<std::string> names;
};

namespace {

constexpr LONG kPollMs = 1000;

std::vector<std::string> PortNames(const TDeviceDatabase* database) {
    std::vector<std::string> names;
    if (database == nullptr || !database->Bound()) return names;
    // The names alone: the device setup's descriptions cost more than a poll should.
    names = win32::ListedPortNames();
    std::sort(names.begin(), names.end());
    return names;
}

void Arm(HANDLE timer) {
    LARGE_INTEGER due{};
    due.QuadPart = -10000LL * kPollMs;  // relative, in 100 ns units
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
}

}  // namespace

TDeviceEventSource::TDeviceEventSource(const TDeviceDatabase* database) : state_(std::make_unique<TState>()) {
    state_->database = database;
    state_->names = PortNames(database);
    state_->timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    if (state_->timer != nullptr) Arm(state_->timer);
}

TDeviceEventSource::~TDeviceEventSource() {
    if (state_->timer != nullptr) CloseHandle(state_->timer);
}

std::vector<int> TDeviceEventSource::Descriptors() const {
    if (state_->timer == nullptr) return {};
    return {win32::HandleToInt(state_->timer)};
}

std::vector<TDeviceEvent> TDeviceEventSource::ReadEvents() {
    std::vector<TDeviceEvent> events;
    if (state_->timer == nullptr || WaitForSingleObject(state_->timer, 0) != WAIT_OBJECT_0) return events;
    Arm(state_->timer);  // also clears the signalled state
    std::vector<std::string> names = PortNames(state_->database);
    const bool added = !std::includes(state_->names.begin(), state_->names.end(), names.begin(), names.end());
    const bool removed = !std::includes(names.begin(), names.end(), state_->names.begin(), state_->names.end());
    if (added) events.push_back(TDeviceEvent::Arrival);
    if (removed) events.push_back(TDeviceEvent::Removal);
    state_->names = std::move(names);
    return events;
}

}  // namespace platform
