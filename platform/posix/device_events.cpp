#include "device_events.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

#include "udev_api.h"

namespace platform {

struct DeviceEventSource::TState {
    std::shared_ptr<const UdevApi> udev;
    std::optional<UdevRef<struct udev>> context;
    std::optional<UdevRef<udev_monitor>> monitor;
    int inotify = -1;

    ~TState() {
        if (inotify >= 0) close(inotify);
    }
};

namespace {

DeviceEvent FromAction(const char* action) {
    const std::string_view text = action != nullptr ? action : "";
    if (text == "add") return DeviceEvent::Arrival;
    if (text == "remove") return DeviceEvent::Removal;
    if (text == "change") return DeviceEvent::Change;
    return DeviceEvent::Other;
}

DeviceEvent FromFolderMask(std::uint32_t mask) {
    if (mask & IN_Q_OVERFLOW) return DeviceEvent::Change;
    if (mask & (IN_CREATE | IN_MOVED_TO)) return DeviceEvent::Arrival;
    if (mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF)) return DeviceEvent::Removal;
    return DeviceEvent::Other;
}

}  // namespace

DeviceEventSource::DeviceEventSource(const DeviceDatabase* database) : state_(std::make_unique<TState>()) {
    if (database != nullptr) state_->udev = database->Api();
    if (const UdevApi* udev = state_->udev.get()) {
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

DeviceEventSource::~DeviceEventSource() = default;

std::vector<int> DeviceEventSource::Descriptors() const {
    std::vector<int> descriptors;
    if (state_->monitor) descriptors.push_back(state_->udev->udev_monitor_get_fd(state_->monitor->get()));
    if (state_->inotify >= 0) descriptors.push_back(state_->inotify);
    return descriptors;
}

std::vector<DeviceEvent> DeviceEventSource::ReadEvents() {
    std::vector<DeviceEvent> events;
    if (state_->monitor) {
        const UdevApi& udev = *state_->udev;
        // The monitor's socket does not block: null means nothing waits.
        while (udev_device* raw = udev.udev_monitor_receive_device(state_->monitor->get())) {
            const UdevRef<udev_device> device(raw, udev.udev_device_unref);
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
