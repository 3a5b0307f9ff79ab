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
    constexpr int w = 490;
    constexpr int h = 130;
    const TRect screen{0, 0, 1920, 1080};
    // Two monitors, the second to the left of and above the first.
    const TRect wide{-1280, -200, 1920, 1080};
    const TMoveCase cases[] = {
        {"inside stays", screen, {100, 100, 100 + w, 100 + h}, {100, 100, 100 + w, 100 + h}},
        {"on the margins stays", screen, {10, 10, 10 + w, 10 + h}, {10, 10, 10 + w, 10 + h}},
        {"past left", screen, {-50, 100, -50 + w, 100 + h}, {10, 100, 10 + w, 100 + h}},
        {"past right", screen, {1800, 100, 1800 + w, 100 + h}, {1920 - w - 10, 100, 1910, 100 + h}},
        {"past top", screen, {100, -5, 100 + w, -5 + h}, {100, 10, 100 + w, 10 + h}},
        {"past bottom", screen, {100, 1000, 100 + w, 1000 + h}, {100, 1080 - h - 10, 100 + w, 1070}},
        {"past a corner", screen, {-300, 2000, -300 + w, 2000 + h}, {10, 1080 - h - 10, 10 + w, 1070}},
        {"left monitor counts", wide, {-1000, -150, -1000 + w, -150 + h}, {-1000, -150, -1000 + w, -150 + h}},
        {"past the far left", wide, {-1400, -300, -1400 + w, -300 + h}, {-1270, -190, -1270 + w, -190 + h}},
        // Narrower than the window and its margins: the right margin wins.
        {"screen too narrow", {0, 0, 400, 1080}, {50, 100, 50 + w, 100 + h}, {400 - w - 10, 100, 390, 100 + h}},
    };
    for (const auto& c : cases) {
        TRect rect = c.proposed;
        KeepInsideScreen(rect, c.screen, w, h);
        EXPECT_EQ(rect, c.kept) << c.what;
        // A kept rectangle is kept as it is: moving there moves no further.
        TRect again = rect;
        KeepInsideScreen(again, c.screen, w, h);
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
    constexpr int w = 484;
    constexpr int h = 120;
    const TRect screen{0, 0, 1280, 1024};
    const TOpenCase cases[] = {
        {"inside", {300, 200}, {300, 200}},
        {"on the margins", {10, 10}, {10, 10}},
        {"at the far margins", {1280 - w - 10, 1024 - h - 10}, {1280 - w - 10, 1024 - h - 10}},
        {"a first start at the corner", {0, 0}, {10, 10}},
        {"title bar above the screen", {100, -10}, {100, 10}},
        // The frame's height counts, not the client area's.
        {"past the bottom right", {2000, 2000}, {1280 - w - 10, 1024 - h - 10}},
    };
    for (const auto& c : cases) {
        const TPoint at = OpeningPosition(c.saved, w, h, screen);
        EXPECT_EQ(at, c.opens) << c.what;
        // Saved at the next close and opened again: it stays.
        EXPECT_EQ(OpeningPosition(at, w, h, screen), at) << c.what;
    }
    EXPECT_EQ(OpeningPosition({-50, 2000}, w, h, TRect{}), TPoint(-50, 2000)) << "no screen";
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
