#pragma once
// What a run without a window tells the service manager that started it
// (a systemd unit of Type=notify): that it is ready once start-up is over
// (the block made, the port open and, with --start, motion running), a
// status line each time the port opens or closes or motion starts or stops,
// and that it stops. Without a service manager the notices go nowhere.

#include <functional>
#include <string>

#include "server_core.h"

class TServiceStatus {
public:
    using TSend = std::function<bool(const std::string&)>;
    // `send` takes the notice's KEY=value lines.
    explicit TServiceStatus(TSend send);

    // Start-up is over: READY=1 with the status.
    void Ready(const TServerCore& core);
    // At each status tick: the status, when it changed since it was sent.
    void Update(const TServerCore& core);
    // Shutdown begins.
    void Stopping();

private:
    // "port ttyUSB0 open, motion running", "port ttyUSB0 closed: its device
    // is gone", "port ttyUSB0 open again, motion running", ...
    std::string Describe(TServerCore::TState state, const std::string& port) const;

    TSend send_;
    std::string last_;
    bool wasOpen_ = false;   // a port was open since start-up
    bool reopened_ = false;  // and was closed since
};
