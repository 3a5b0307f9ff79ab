#pragma once
// Where the main window and its error box may stand on the desktop: pure
// rules over rectangles, so they are tested without a screen.

namespace window_rules {

// Screen coordinates; right and bottom lie one past the last pixel, like
// left + width.
struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

inline constexpr int kScreenMargin = 10;

// Corrects a window rectangle proposed while the window is dragged so that
// it keeps 10 pixels inside `screen` (the union of all screens); `width`
// and `height` are the window's own. Left before right and top before
// bottom: a window wider than the screen ends at its right margin.
constexpr void KeepInsideScreen(TRect& proposed, const TRect& screen, int width, int height) {
    if (proposed.left < screen.left + kScreenMargin) {
        proposed.left = screen.left + kScreenMargin;
        proposed.right = proposed.left + width;
    }
    if (proposed.left > screen.right - width - kScreenMargin) {
        proposed.left = screen.right - width - kScreenMargin;
        proposed.right = screen.right - kScreenMargin;
    }
    if (proposed.top < screen.top + kScreenMargin) {
        proposed.top = screen.top + kScreenMargin;
        proposed.bottom = proposed.top + height;
    }
    if (proposed.top > screen.bottom - height - kScreenMargin) {
        proposed.top = screen.bottom - height - kScreenMargin;
        proposed.bottom = screen.bottom - kScreenMargin;
    }
}

// Where a window's frame opens: at `saved`, the frame's top-left corner
// when it last closed, kept 10 pixels inside `screen` with the frame's
// `width` and `height`, so that a window that was not moved opens where
// it closed and its title bar is never off the screen. Without a screen
// (none reported) the saved place stays.
constexpr TPoint OpeningPosition(TPoint saved, int width, int height, const TRect& screen) {
    if (screen.right <= screen.left || screen.bottom <= screen.top) return saved;
    TRect frame{saved.x, saved.y, saved.x + width, saved.y + height};
    KeepInsideScreen(frame, screen, width, height);
    return {frame.left, frame.top};
}

// Top-left corner of an error box of `width` x `height`: centred on the
// main window (halves rounded toward zero), then kept 10 pixels inside
// `screen` (the union of all screens), the low edges first.
constexpr TPoint ErrorBoxPosition(const TRect& mainWindow, int width, int height, const TRect& screen) {
    TPoint at{mainWindow.left + (mainWindow.right - mainWindow.left - width) / 2,
              mainWindow.top + (mainWindow.bottom - mainWindow.top - height) / 2};
    if (at.y < screen.top + kScreenMargin) at.y = screen.top + kScreenMargin;
    if (at.x < screen.left + kScreenMargin) at.x = screen.left + kScreenMargin;
    if (at.y > screen.bottom - height - kScreenMargin) at.y = screen.bottom - height - kScreenMargin;
    if (at.x > screen.right - width - kScreenMargin) at.x = screen.right - width - kScreenMargin;
    return at;
}

}  // namespace window_rules
