#include "window_platform.h"

#include <QApplication>
#include <QSocketNotifier>

void ErrorBeep() { QApplication::beep(); }

// The window manager moves X windows; the window corrects its position
// once it has moved (TForm1::moveEvent).
bool MainWindowMessage(const QByteArray&, void*, qintptr*) { return false; }

std::unique_ptr<QObject> WatchReadable(int descriptor, std::function<void()> onReadable) {
    auto notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), std::move(onReadable));
    return notifier;
}
