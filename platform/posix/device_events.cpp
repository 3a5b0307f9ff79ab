#include "device_events.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

#include "udev_api.h"

namespace platform {

struct TDeviceEventSource::TState {
    std::shared_ptr<const TUdevApi> udev;
    std::optional<TUdevRef<struct udev>> context;
    std::optional<TUdevRef<udev_monitor>> monitor;
    int inotify = -1;

    ~TState() {
        if (inotify >= 0) close(inotify);
    }
};

namespace {

TDeviceEvent FromAction(const char* action) {
    const std::string_view text = action != nullptr ? action : "";
    if (text == "add") return TDeviceEvent::Arrival;
    if (text == "remove") return TDeviceEvent::Removal;
    if (text == "change") return TDeviceEvent::Change;
    return TDeviceEvent::Other;
}

TDeviceEvent FromFolderMask(std::uint32_t mask) {
    if (mask & IN_Q_OVERFLOW) return TDeviceEvent::Change;
    if (mask & (IN_CREATE | IN_MOVED_TO)) return TDeviceEvent::Arrival;
    if (mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF)) return TDeviceEvent::Removal;
    return TDeviceEvent::Other;
}

}  // namespace

TDeviceEventSource::TDeviceEventSource(const TDeviceDatabase* database) : state_(std::make_unique<TState>()) {
    if (database != nullptr) state_->udev = database->Api();
    if (const TUdevApi* udev = state_->udev.get()) {
        state_->context.emplace(udev->udev_new(), udev->udev_unref);
        if (*state_->context) {
            state_->monitor.emplace(udev->udev_monitor_new_from_netlink(state_->context->get(), "udev"),
                                    udev->udev_monitor_unref);
            udev_monitor* monitor = state_->monitor->get();
            if (monitor == nullptr ||
                udev->udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
                udev->udev_monitor_enable_receiving(monitor) < 0) {
                state_->monitor.reset();
            }
        }
    }

    if (EnsureVirtualPortFolder()) {
        state_->inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (state_->inotify >= 0 &&
            inotify_add_watch(state_->inotify, VirtualPortFolder().c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
            close(state_->inotify);
            state_->inotify = -1;
        }
    }
}

TDeviceEventSource::~TDeviceEventSource() = default;

std::vector<int> TDeviceEventSource::Descriptors() const {
    std::vector<int> descriptors;
    if (state_->monitor) descriptors.push_back(state_->udev->udev_monitor_get_fd(state_->monitor->get()));
    if (state_->inotify >= 0) descriptors.push_back(state_->inotify);
    return descriptors;
}

std::vector<TDeviceEvent> TDeviceEventSource::ReadEvents() {
    std::vector<TDeviceEvent> events;
    if (state_->monitor) {
        const TUdevApi& udev = *state_->udev;
        // The monitor's socket does not block: null means nothing waits.
        while (udev_device* raw = udev.udev_monitor_receive_device(state_->monitor->get())) {
            const TUdevRef<udev_device> device(raw, udev.udev_device_unref);
            events.push_back(FromAction(udev.udev_device_get_action(device.get())));
        }
    }
    if (state_->inotify >= 0) {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = read(state_->inotify, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR) continue;
            if (length <= 0) break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                events.push_back(FromFolderMask(event->mask));
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    return events;
}

}  // namespace platform
