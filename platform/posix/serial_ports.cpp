#include "serial_ports.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string_view>
#include <unistd.h>

#include "private_folder.h"
#include "udev_api.h"
#include "user_folders.h"

namespace platform {

std::shared_ptr<const TUdevApi> LoadUdevApi(const char* library) {
    // The library is loaded once and never unloaded: objects from it may
    // outlive any one binding.
    // Guards `loaded`: bindings are made from any thread.
    static std::mutex lock;
    static std::map<std::string, void*> loaded;
    const std::lock_guard guard(lock);
    void*& handle = loaded[library];
    if (handle == nullptr) handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;

    auto api = std::make_shared<TUdevApi>();
    bool complete = true;
#define DBS_UDEV_ENTRY(name)                                                 \
    api->name = reinterpret_cast<decltype(api->name)>(dlsym(handle, #name)); \
    complete = complete && api->name != nullptr;
#include "udev_entries.inc"
#undef DBS_UDEV_ENTRY
    return complete ? std::shared_ptr<const TUdevApi>(std::move(api)) : nullptr;
}

TDeviceDatabase::TDeviceDatabase(const char* library) : api_(LoadUdevApi(library)) {}

TDeviceDatabase::~TDeviceDatabase() = default;

namespace {

std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::string Description(const TUdevApi& udev, udev_device* device, udev_device* parent) {
    for (const char* property : {"ID_MODEL_FROM_DATABASE", "ID_MODEL"}) {
        std::string value = Text(udev.udev_device_get_property_value(device, property));
        if (!value.empty()) return value;
    }
    return Text(udev.udev_device_get_driver(parent));
}

}  // namespace

std::vector<TSerialDevice> TDeviceDatabase::SerialDevices() const {
    std::vector<TSerialDevice> devices;
    if (!api_) return devices;
    const TUdevApi& udev = *api_;
    const TUdevRef<struct udev> context(udev.udev_new(), udev.udev_unref);
    if (!context) return devices;
    const TUdevRef<udev_enumerate> enumerate(udev.udev_enumerate_new(context.get()), udev.udev_enumerate_unref);
    if (!enumerate || udev.udev_enumerate_add_match_subsystem(enumerate.get(), "tty") < 0 ||
        udev.udev_enumerate_scan_devices(enumerate.get()) < 0) {
        return devices;
    }
    for (udev_list_entry* entry = udev.udev_enumerate_get_list_entry(enumerate.get()); entry != nullptr;
         entry = udev.udev_list_entry_get_next(entry)) {
        const TUdevRef<udev_device> device(
            udev.udev_device_new_from_syspath(context.get(), udev.udev_list_entry_get_name(entry)),
            udev.udev_device_unref);
        if (!device) continue;
        // Consoles, virtual terminals and pseudo-terminals have no parent.
        udev_device* parent = udev.udev_device_get_parent(device.get());
        if (parent == nullptr) continue;
        // The 8250 driver hangs its unprobed placeholder ports (ttyS4 and
        // up on most PCs) under its own platform device; no UART is there.
        if (Text(udev.udev_device_get_sysname(parent)) == "serial8250") continue;

        TSerialDevice port;
        port.name = Text(udev.udev_device_get_sysname(device.get()));
        if (port.name.empty()) continue;
        port.path = Text(udev.udev_device_get_devnode(device.get()));
        if (port.path.empty()) port.path = "/dev/" + port.name;
        port.description = Description(udev, device.get(), parent);
        port.usb = UsbIdentityOfProperties(
            [&](const char* property) { return Text(udev.udev_device_get_property_value(device.get(), property)); });
        devices.push_back(std::move(port));
    }
    return devices;
}

std::filesystem::path VirtualPortFolder() {
    if (const auto runtime = UserRuntimeFolder(); !runtime.empty()) return runtime / "dbserver-ports";
    return "/tmp/dbserver-ports-" + std::to_string(getuid());
}

bool EnsureVirtualPortFolder(std::string* why) {
    std::string problem = EnsurePrivateFolder(VirtualPortFolder());
    if (why != nullptr) *why = problem;
    return problem.empty();
}

std::vector<TSerialDevice> VirtualPorts() {
    std::vector<TSerialDevice> ports;
    const auto folder = VirtualPortFolder();
    // Another user could have put a terminal of theirs under a port name.
    if (!PrivateFolderProblem(folder).empty()) return ports;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code ignored;
        if (!it->is_symlink(ignored)) continue;
        // A link left behind by a simulator that has ended leads nowhere.
        if (!std::filesystem::exists(it->path(), ignored)) continue;
        TSerialDevice port;
        port.name = name;
        port.path = it->path().string();
        port.isVirtual = true;
        port.linkTarget = std::filesystem::read_symlink(it->path(), ignored).string();
        ports.push_back(std::move(port));
    }
    return ports;
}

}  // namespace platform
