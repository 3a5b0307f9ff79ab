#include "serial_ports.h"

#include <map>

#include "port_registry.h"
#include "win_handles.h"

// After <windows.h> (win_handles.h), which it needs before it.
#include <setupapi.h>

namespace platform {

// The registry needs no binding; the database is always there.
struct TUdevApi {};

TDeviceDatabase::TDeviceDatabase(const char*) : api_(std::make_shared<const TUdevApi>()) {}
TDeviceDatabase::~TDeviceDatabase() = default;

namespace {

// The "Ports (COM & LPT)" device class.
constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::wstring RegistryText(HKEY key, const wchar_t* value) {
    wchar_t data[256];
    DWORD bytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    data[bytes / sizeof(wchar_t)] = L'\0';
    return data;
}

std::wstring DeviceText(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t data[256];
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, reinterpret_cast<BYTE*>(data),
                                           sizeof data - sizeof(wchar_t), nullptr) ||
        type != REG_SZ)
        return {};
    data[255] = L'\0';
    return data;
}

struct TPortDevice {
    std::string description;
    TUsbIdentity usb;
};

// The device's instance ID ("FTDIBUS\VID_0403+PID_6001+A50285BIA\0000").
std::wstring InstanceId(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    wchar_t data[512];
    if (!SetupDiGetDeviceInstanceIdW(devices, &device, data, sizeof data / sizeof data[0] - 1, nullptr)) return {};
    data[511] = L'\0';
    return data;
}

// Port name -> the device's friendly name ("USB Serial Port (COM3)"), or
// its description, and its USB identity, for the ports the device setup
// knows.
std::map<std::string, TPortDevice> PortDevices() {
    std::map<std::string, TPortDevice> ports;
    HDEVINFO devices = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::wstring port = RegistryText(key, L"PortName");
        RegCloseKey(key);
        if (port.empty()) continue;
        std::wstring text = DeviceText(devices, device, SPDRP_FRIENDLYNAME);
        if (text.empty()) text = DeviceText(devices, device, SPDRP_DEVICEDESC);
        ports[win32::Narrow(port)] = {win32::Narrow(text),
                                      UsbIdentityOfInstanceId(win32::Narrow(InstanceId(devices, device)))};
    }
    SetupDiDestroyDeviceInfoList(devices);
    return ports;
}

}  // namespace

// The ports of the system's device map, with the device setup's names of
// them where it has them.
std::vector<TSerialDevice> TDeviceDatabase::SerialDevices() const {
    std::vector<TSerialDevice> devices;
    const std::vector<std::string> names = win32::ListedPortNames();
    if (names.empty()) return devices;
    const std::map<std::string, TPortDevice> known = PortDevices();
    for (const std::string& name : names) {
        TSerialDevice port;
        port.name = name;
        port.path = "\\\\.\\" + name;
        if (const auto found = known.find(name); found != known.end()) {
            port.description = found->second.description;
            port.usb = found->second.usb;
        }
        devices.push_back(std::move(port));
    }
    return devices;
}

// Windows has no folder of virtual ports: a simulator's port is a COM port
// the system lists.
std::filesystem::path VirtualPortFolder() { return {}; }

bool EnsureVirtualPortFolder(std::string* why) {
    if (why != nullptr) *why = "Windows has no virtual port folder";
    return false;
}

std::vector<TSerialDevice> VirtualPorts() { return {}; }

}  // namespace platform
