#include "device_apis.h"

#include <memory>

namespace {

int useCount = 0;
std::unique_ptr<platform::TDeviceDatabase> database;

}  // namespace

bool BindDeviceApis(const char* library) {
    if (useCount++ >= 1) return true;
    if (!database) database = std::make_unique<platform::TDeviceDatabase>(library);
    if (!database->Bound()) {
        ReleaseDeviceApis();
        return false;
    }
    return true;
}

void ReleaseDeviceApis() {
    // An unmatched release must not leave the count below zero, or the next
    // bind would count as no use at all.
    if (useCount > 0) --useCount;
    if (useCount == 0) database.reset();
}

const platform::TDeviceDatabase* DeviceApis() { return database && database->Bound() ? database.get() : nullptr; }

int BuildComDeviceList(tcomdevicelist& list) {
    list.clear();
    const platform::TDeviceDatabase* bound = DeviceApis();
    if (bound == nullptr) return 0;
    for (auto& device : bound->SerialDevices()) {
        list.push_back({std::move(device.name), std::move(device.description)});
    }
    return static_cast<int>(list.size());
}

std::vector<TPortName> TSystemPortSource::PortNames() {
    std::vector<TPortName> names;
    if (const platform::TDeviceDatabase* bound = DeviceApis()) {
        for (auto& device : bound->SerialDevices()) names.push_back({std::move(device.name), std::move(device.path)});
    }
    for (auto& port : platform::VirtualPorts()) names.push_back({std::move(port.name), std::move(port.path)});
    return names;
}
