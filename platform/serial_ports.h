#pragma once
// The serial ports of the machine: the system's device database (libudev)
// for the hardware ports and their descriptions, and the virtual port folder
// where a simulator publishes its pseudo-terminal as a symbolic link.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "usb_identity.h"

namespace platform {

struct TUdevApi;

struct TSerialDevice {
    std::string name;         // device node name ("ttyUSB0") or link name
    std::string path;         // what a port open takes: "/dev/ttyUSB0" or the link
    std::string description;  // empty when the system has none
    TUsbIdentity usb;         // empty fields for a port that is not a USB adapter's
    // A simulator's link in the virtual port folder, and where it leads.
    bool isVirtual = false;
    std::string linkTarget;
};

// The device database, bound at run time so that the program also runs
// where it is missing (then only the virtual ports are seen).
class TDeviceDatabase {
public:
    // Loads `library` (it stays loaded until the process ends) and looks up
    // every entry point; Bound() tells whether all were there.
    explicit TDeviceDatabase(const char* library = "libudev.so.1");
    ~TDeviceDatabase();
    TDeviceDatabase(const TDeviceDatabase&) = delete;
    TDeviceDatabase& operator=(const TDeviceDatabase&) = delete;

    bool Bound() const { return api_ != nullptr; }
    // Devices of the "tty" subsystem with a hardware parent, in the order
    // the database gives them; empty when not bound.
    std::vector<TSerialDevice> SerialDevices() const;

    const std::shared_ptr<const TUdevApi>& Api() const { return api_; }

private:
    std::shared_ptr<const TUdevApi> api_;
};

// $XDG_RUNTIME_DIR/dbserver-ports, else /tmp/dbserver-ports-<uid>.
std::filesystem::path VirtualPortFolder();

// Makes the folder (owner only) when it is missing. False when it cannot be
// made, or is not a folder of this user's own, or others can write it: it
// is then not trusted, and `why` (when given) says why.
bool EnsureVirtualPortFolder(std::string* why = nullptr);

// One port for each symbolic link in the folder whose target exists, named
// after the link; names starting with '.' are left out. No descriptions.
std::vector<TSerialDevice> VirtualPorts();

}  // namespace platform
