#pragma once
// What the window does in the system's own way; one implementation for
// each system (window_platform_posix.cpp, window_platform_win32.cpp).

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>

// The error box's beep: the system's error sound where it has one.
void ErrorBeep();

// A native message to the main window, before Qt handles it; true when it
// was handled here (with `result` set). On Windows: WM_MOVING, the window
// kept inside the virtual screen while it is dragged.
bool MainWindowMessage(const QByteArray& eventType, void* message, qintptr* result);

// Calls `onReadable` on the GUI thread each time the platform layer's
// `descriptor` (a file descriptor, on Windows an event handle) turns
// readable; watches as long as the returned object lives.
std::unique_ptr<QObject> WatchReadable(int descriptor, std::function<void()> onReadable);
