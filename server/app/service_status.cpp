#include "service_status.h"

TServiceStatus::TServiceStatus(TSend send) : send_(std::move(send)) {}

std::string TServiceStatus::Describe(TServerCore::TState state, const std::string& port) const {
    using TState = TServerCore::TState;
    if (state == TState::Closed) return wasOpen_ ? "port " + port + " closed: its device is gone" : "no port open";
    return "port " + port + (reopened_ ? " open again" : " open") +
           (state == TState::Running ? ", motion running" : ", motion stopped");
}

void TServiceStatus::Ready(const TServerCore& core) {
    wasOpen_ = core.State() != TServerCore::TState::Closed;
    last_ = Describe(core.State(), core.PortNum());
    send_("READY=1\nSTATUS=" + last_);
}

void TServiceStatus::Update(const TServerCore& core) {
    const TServerCore::TState state = core.State();
    // The next open is the reopen of a port whose device went.
    if (state == TServerCore::TState::Closed) reopened_ = wasOpen_;
    const std::string status = Describe(state, core.PortNum());
    if (state != TServerCore::TState::Closed) wasOpen_ = true;
    if (status == last_) return;
    last_ = status;
    send_("STATUS=" + status);
}

void TServiceStatus::Stopping() { send_("STOPPING=1\nSTATUS=shutting down"); }
