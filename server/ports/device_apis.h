#pragma once
// The process's binding to the system's device database, and the port
// source that lists the machine's serial ports through it.

#include "port_list.h"
#include "serial_ports.h"

inline constexpr const char* kDeviceLibrary = "libudev.so.1";

// Adds one use; the first use loads and binds the device database. False
// when the library or one of its entry points is missing (the use is then
// given back). Later uses return true at once.
bool BindDeviceApis(const char* library = kDeviceLibrary);
// Drops one use; with the last one the entry points are forgotten.
void ReleaseDeviceApis();
// The bound database, or null.
const platform::TDeviceDatabase* DeviceApis();

// One use of the device database for a run's own port lookup, given back
// at the end.
class TDeviceApisUse {
public:
    TDeviceApisUse() : bound_(BindDeviceApis()) {}
    ~TDeviceApisUse() {
        if (bound_) ReleaseDeviceApis();
    }
    TDeviceApisUse(const TDeviceApisUse&) = delete;
    TDeviceApisUse& operator=(const TDeviceApisUse&) = delete;

private:
    bool bound_;
};

// The devices that the bound database lists, each with its port; 0 entries
// when it is not bound.
int BuildComDeviceList(tcomdevicelist& list);

// The machine's ports: the database's serial devices while it is bound,
// and always the virtual ports.
class TSystemPortSource : public TPortSource {
public:
    std::vector<TPortName> PortNames() override;
    int BuildComDeviceList(tcomdevicelist& list) override { return ::BuildComDeviceList(list); }
};
