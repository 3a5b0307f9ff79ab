#include "serial_ports.h"

#include "win_handles.h"

namespace platform {

// The registry needs no binding; the database is always there.
struct UdevApi {};

DeviceDatabase::DeviceDatabase(const char*) : api_(std::make_shared<const UdevApi>()) {}
DeviceDatabase::~DeviceDatabase() = default;

// The serial devices the system has, from HARDWARE\DEVICEMAP\SERIALCOMM:
// each value's data is a port name ("COM3"). Descriptions would need the
// device setup services; this list has none.
std::vector<SerialDevice> DeviceDatabase::SerialDevices() const {
    std::vector<SerialDevice> devices;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return devices;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[256];
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        std::wstring port(data, dataBytes / sizeof(wchar_t));
        while (!port.empty() && port.back() == L'\0') port.pop_back();
        if (port.empty()) continue;
        const std::string name = win32::Narrow(port);
        devices.push_back({name, "\\\\.\\" + name, {}});
    }
    RegCloseKey(key);
    return devices;
}

// Windows has no folder of virtual ports: a simulator's port is a COM port
// the system lists.
std::filesystem::path VirtualPortFolder() { return {}; }

bool EnsureVirtualPortFolder(std::string* why) {
    if (why != nullptr) *why = "Windows has no virtual port folder";
    return false;
}

std::vector<SerialDevice> VirtualPorts() { return {}; }

}  // namespace platform
