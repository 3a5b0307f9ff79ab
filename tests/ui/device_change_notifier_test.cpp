#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "common/virtual_ports.h"
#include "qt_device_change.h"

namespace {

TEST(DeviceChangeNotifier, DeliversFolderChangesOnTheEventLoop) {
    TPrivateRuntimeDir runtime;
    std::vector<platform::TDeviceEvent> seen;
    TDeviceChangeNotifier notifier(nullptr, [&](platform::TDeviceEvent event) { seen.push_back(event); });

    TPseudoTerminal terminal;
    std::filesystem::create_symlink(terminal.SlavePath(), runtime.Ports() / "krs-sim0");
    QElapsedTimer waited;
    waited.start();
    while (seen.empty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(seen, std::vector<platform::TDeviceEvent>{platform::TDeviceEvent::Arrival});

    QTimer timer1;
    timer1.setSingleShot(true);
    timer1.setInterval(kPortRebuildDelay);
    TQtOneShotTimer rebuild(timer1);
    WmDevChange(rebuild, seen.front());
    EXPECT_TRUE(timer1.isActive());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
