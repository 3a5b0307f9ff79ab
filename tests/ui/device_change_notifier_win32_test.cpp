#include <gtest/gtest.h>

#include <windows.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include "qt_device_change.h"

namespace {

// The system sends WM_DEVICECHANGE to each top-level window (it cannot be
// posted: the arrival and removal codes carry a pointer); the window
// procedure of Qt's windows platform hands it to the application's native
// event filters through the event dispatcher, as this does.
void SendDeviceChange(WPARAM code) {
    MSG msg{nullptr, WM_DEVICECHANGE, code, 0, 0, {}};
    qintptr result = 0;
    EXPECT_FALSE(QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result));
}

// Three event codes arm the 300 ms rebuild, the others not.
TEST(DeviceChangeNotifier, TheDeviceChangeMessageArmsTheRebuildForItsThreeCodes) {
    const struct {
        WPARAM code;
        bool arms;
    } cases[] = {
        {0x0007, true},   // DBT_DEVNODES_CHANGED
        {0x0018, false},  // DBT_CONFIGCHANGED
        {0x8000, true},   // DBT_DEVICEARRIVAL
        {0x8001, false},  // DBT_DEVICEQUERYREMOVE
        {0x8002, false},  // DBT_DEVICEQUERYREMOVEFAILED
        {0x8003, false},  // DBT_DEVICEREMOVEPENDING
        {0x8004, true},   // DBT_DEVICEREMOVECOMPLETE
        {0x8005, false},  // DBT_DEVICETYPESPECIFIC
        {0x1234, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        QTimer timer1;
        timer1.setSingleShot(true);
        timer1.setInterval(kPortRebuildDelay);
        TQtOneShotTimer rebuild(timer1);
        int seen = 0;
        TDeviceChangeNotifier notifier(nullptr, [&](platform::TDeviceEvent event) {
            ++seen;
            WmDevChange(rebuild, event);
        });
        SendDeviceChange(c.code);
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(timer1.isActive(), c.arms);
    }
}

TEST(DeviceChangeNotifier, NoticesEndWithTheNotifier) {
    int seen = 0;
    {
        TDeviceChangeNotifier notifier(nullptr, [&](platform::TDeviceEvent) { ++seen; });
    }
    SendDeviceChange(0x8000);
    EXPECT_EQ(seen, 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
