#include "window_platform.h"

#include <windows.h>

#include <QWinEventNotifier>

#include "window_rules.h"

namespace {

// WM_MOVING's first parameter while the user drags the window.
constexpr WPARAM kMovingByDrag = 9;

window_rules::TRect SystemVirtualScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

void ErrorBeep() { MessageBeep(MB_ICONHAND); }

bool MainWindowMessage(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType != "windows_generic_MSG") return false;
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_MOVING || msg->wParam != kMovingByDrag || msg->lParam == 0) return false;
    RECT now{};
    if (!GetWindowRect(msg->hwnd, &now)) return false;
    auto* proposed = reinterpret_cast<RECT*>(msg->lParam);
    window_rules::TRect rect{proposed->left, proposed->top, proposed->right, proposed->bottom};
    window_rules::KeepInsideScreen(rect, SystemVirtualScreen(), now.right - now.left, now.bottom - now.top);
    *proposed = RECT{rect.left, rect.top, rect.right, rect.bottom};
    *result = 1;
    return true;
}

std::unique_ptr<QObject> WatchReadable(int descriptor, std::function<void()> onReadable) {
    // The platform layer's int descriptors carry the handles unchanged.
    const auto handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(descriptor));
    auto notifier = std::make_unique<QWinEventNotifier>(handle);
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, notifier.get(), std::move(onReadable));
    return notifier;
}
