/*
 * Checks the window rectangle computed from map size, zoom, frame, status bar and screen, and the
 * names tried when activating a keyboard layout. Both are tested without opening a window: the
 * rectangle is a plain result, and the layout call takes a callback that records each name.
 */
#include "executor/main_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kuvix {
namespace {

// A 1024 x 768 screen whose maximised client area is 1024 x 740; a frame of 8 x 27 pixels.
const ScreenMetrics SCREEN = {1024, 740, 1024, 768, 32};
const WindowRect FRAME = {-4, -23, 4, 4};

TEST(MainWindowRect, ALargeMapIsLimitedToTheScreenAndCentred) {
    WindowRect r = main_window_rect_for(100, 100, 1.0, FRAME, 0, SCREEN);
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 768);
    // Centred on 512, 370: the top would be at -14 and is raised to 0.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
}

TEST(MainWindowRect, ASmallMapGetsItsSizeCentredOnTheFullScreenArea) {
    // 15 x 10 cells of 32 pixels give 480 x 320. The centre is that of the 1024 x 740 area, and
    // half of the height 347 is cut to 173.
    WindowRect r = main_window_rect_for(15, 10, 1.0, FRAME, 0, SCREEN);
    EXPECT_EQ(r.right - r.left, 480 + 8);
    EXPECT_EQ(r.bottom - r.top, 320 + 27);
    EXPECT_EQ(r.left, 512 - 244);
    EXPECT_EQ(r.top, 370 - 173);
}

TEST(MainWindowRect, ZoomRoundsUpAndTheStatusBarAddsItsHeight) {
    WindowRect r = main_window_rect_for(3, 3, 1.01, FRAME, 20, SCREEN); // 96.96 -> 97
    EXPECT_EQ(r.right - r.left, 97 + 8);
    EXPECT_EQ(r.bottom - r.top, 97 + 27 + 20);
}

TEST(MainWindowRect, OneSideTooLarge) {
    WindowRect r = main_window_rect_for(40, 5, 1.0, FRAME, 0, SCREEN); // 1280 wide
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1024);
    EXPECT_EQ(r.bottom - r.top, 160 + 27);
    EXPECT_EQ(r.top, 370 - (160 + 27) / 2);
}

std::vector<std::string> g_tried;

TEST(KeyboardLayout, TriesTheLanguageIdPlus1024kBelow6144) {
    g_tried.clear();
    // Refusing every name shows the whole series: steps of 0x400 end at 0x1407, as 0x1807 is 6151
    // and past the limit.
    activate_keyboard_layout(7, [](const char* name) {
        g_tried.push_back(name);
        return false;
    });
    EXPECT_EQ(g_tried, (std::vector<std::string>{"00000007", "00000407", "00000807", "00000C07", "00001007",
                                                 "00001407"}));
}

TEST(KeyboardLayout, StopsAtTheFirstThatActivates) {
    g_tried.clear();
    activate_keyboard_layout(0x1A, [](const char* name) {
        g_tried.push_back(name);
        // Accepts the second name, so a third must not be asked for.
        return g_tried.size() == 2;
    });
    EXPECT_EQ(g_tried, (std::vector<std::string>{"0000001A", "0000041A"}));
}

} // namespace
} // namespace kuvix
