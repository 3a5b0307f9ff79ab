#pragma once
// A port source that a test fills.

#include <stdexcept>

#include "port_list.h"

class TListedPorts : public TPortSource {
public:
    std::vector<TPortName> PortNames() override { return names; }
    int BuildComDeviceList(tcomdevicelist& list) override {
        ++deviceListCalls;
        list.clear();
        if (throwOnDevices) throw std::runtime_error("device enumeration failed");
        if (bound) list = devices;
        return static_cast<int>(list.size());
    }

    // Names only, each opened as /dev/<name>.
    void SetNames(const std::vector<std::string>& listed) {
        names.clear();
        for (const auto& name : listed) names.push_back({name, "/dev/" + name});
    }

    std::vector<TPortName> names;
    tcomdevicelist devices;
    bool bound = true;
    bool throwOnDevices = false;
    int deviceListCalls = 0;
};
