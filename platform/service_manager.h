#pragma once
// Notices to the service manager that started the program: systemd's notify
// protocol (NOTIFY_SOCKET), for a unit of Type=notify. Written on the socket
// directly, so the program needs no systemd library and runs the same
// without a service manager; where there is none (no NOTIFY_SOCKET, or
// Windows) a notice goes nowhere.

#include <string>

namespace platform {

// Sends `state`, lines of KEY=value ("READY=1", "STATUS=...", "STOPPING=1");
// false when a service manager is named and could not be told. Never blocks.
bool NotifyServiceManager(const std::string& state);

}  // namespace platform
