#include <gtest/gtest.h>

#include "window_rules.h"

namespace {

using window_rules::ErrorBoxPosition;
using window_rules::KeepInsideScreen;
using window_rules::OpeningPosition;
using window_rules::TPoint;
using window_rules::TRect;

struct TMoveCase {
    const char* what;
    TRect screen;
    TRect proposed;
    TRect kept;
};

TEST(KeepInsideScreen, ClampsTheProposedRectangleTenPixelsInside) {
    constexpr int W = 490;
    constexpr int H = 130;
    const TRect screen{0, 0, 1920, 1080};
    // Two monitors, the second to the left of and above the first.
    const TRect wide{-1280, -200, 1920, 1080};
    const TMoveCase cases[] = {
        {"inside stays", screen, {100, 100, 100 + W, 100 + H}, {100, 100, 100 + W, 100 + H}},
        {"on the margins stays", screen, {10, 10, 10 + W, 10 + H}, {10, 10, 10 + W, 10 + H}},
        {"past left", screen, {-50, 100, -50 + W, 100 + H}, {10, 100, 10 + W, 100 + H}},
        {"past right", screen, {1800, 100, 1800 + W, 100 + H}, {1920 - W - 10, 100, 1910, 100 + H}},
        {"past top", screen, {100, -5, 100 + W, -5 + H}, {100, 10, 100 + W, 10 + H}},
        {"past bottom", screen, {100, 1000, 100 + W, 1000 + H}, {100, 1080 - H - 10, 100 + W, 1070}},
        {"past a corner", screen, {-300, 2000, -300 + W, 2000 + H}, {10, 1080 - H - 10, 10 + W, 1070}},
        {"left monitor counts", wide, {-1000, -150, -1000 + W, -150 + H}, {-1000, -150, -1000 + W, -150 + H}},
        {"past the far left", wide, {-1400, -300, -1400 + W, -300 + H}, {-1270, -190, -1270 + W, -190 + H}},
        // Narrower than the window and its margins: the right margin wins.
        {"screen too narrow", {0, 0, 400, 1080}, {50, 100, 50 + W, 100 + H}, {400 - W - 10, 100, 390, 100 + H}},
    };
    for (const auto& c : cases) {
        TRect rect = c.proposed;
        KeepInsideScreen(rect, c.screen, W, H);
        EXPECT_EQ(rect, c.kept) << c.what;
        // A kept rectangle is kept as it is: moving there moves no further.
        TRect again = rect;
        KeepInsideScreen(again, c.screen, W, H);
        EXPECT_EQ(again, rect) << c.what;
    }
}

struct TOpenCase {
    const char* what;
    TPoint saved;
    TPoint opens;
};

TEST(OpeningPosition, TheFrameOpensWhereItClosedAndWhollyOnTheScreen) {
    // The frame: a 482 x 99 client area under a 20 pixel title bar, with
    // 1 pixel borders.
    constexpr int W = 484;
    constexpr int H = 120;
    const TRect screen{0, 0, 1280, 1024};
    const TOpenCase cases[] = {
        {"inside", {300, 200}, {300, 200}},
        {"on the margins", {10, 10}, {10, 10}},
        {"at the far margins", {1280 - W - 10, 1024 - H - 10}, {1280 - W - 10, 1024 - H - 10}},
        {"a first start at the corner", {0, 0}, {10, 10}},
        {"title bar above the screen", {100, -10}, {100, 10}},
        // The frame's height counts, not the client area's.
        {"past the bottom right", {2000, 2000}, {1280 - W - 10, 1024 - H - 10}},
    };
    for (const auto& c : cases) {
        const TPoint at = OpeningPosition(c.saved, W, H, screen);
        EXPECT_EQ(at, c.opens) << c.what;
        // Saved at the next close and opened again: it stays.
        EXPECT_EQ(OpeningPosition(at, W, H, screen), at) << c.what;
    }
    EXPECT_EQ(OpeningPosition({-50, 2000}, W, H, TRect{}), TPoint(-50, 2000)) << "no screen";
}

struct TBoxCase {
    const char* what;
    TRect main;
    int w;
    int h;
    TRect screen;
    TPoint at;
};

TEST(ErrorBoxPosition, CentredOnTheMainWindowAndKeptOnTheScreen) {
    const TRect screen{0, 0, 1920, 1080};
    const TBoxCase cases[] = {
        {"centred", {500, 400, 990, 530}, 300, 120, screen, {595, 405}},
        // Halves toward zero, also when the box is the larger.
        {"odd difference", {500, 400, 991, 531}, 300, 120, screen, {595, 405}},
        {"negative halves", {500, 400, 600, 450}, 301, 121, screen, {400, 365}},
        {"window near the top left", {0, 0, 100, 40}, 300, 120, screen, {10, 10}},
        {"window near the bottom right",
         {1850, 1050, 1950, 1090},
         300,
         120,
         screen,
         {1920 - 300 - 10, 1080 - 120 - 10}},
        // A monitor left of the first: its coordinates are negative, and the
        // box stays on that monitor.
        {"left monitor", {-1000, 300, -510, 430}, 300, 120, {-1280, 0, 1920, 1080}, {-905, 305}},
        {"past the far left", {-1300, 300, -1200, 340}, 300, 120, {-1280, 0, 1920, 1080}, {-1270, 260}},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorBoxPosition(c.main, c.w, c.h, c.screen), c.at) << c.what;
}

}  // namespace
