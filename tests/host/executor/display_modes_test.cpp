/*
 * Checks how display modes are collected, chosen, requested and tried in order, first as plain
 * functions on lists and then as a real switch on the host display. A mode list is sorted on
 * collection, and the choice and the try order both speak in indexes into that sorted list, with
 * -1 for no choice. The full-screen tests put the steps together: a request is completed from the
 * map size, a mode is chosen, and refused modes lead on to the next in the try order. They share
 * global window, screen and runtime state, so their fixture resets it before each test.
 */
#include "executor/display_modes.h"

#include <gtest/gtest.h>

#include <vector>

#include "executor/main_window.h"
#include "executor/runtime_state.h"
#include "platform/host_window.h"

namespace kuvix {
namespace {

DisplayModeList listed(std::vector<DisplayMode> modes) {
    DisplayModeList list;
    display_modes_collect(list, modes.data(), static_cast<int32_t>(modes.size()));
    return list;
}

// Copies only the first count entries, so a comparison with an expected vector also checks the
// length and ignores the unused rest of the array.
std::vector<DisplayMode> modes_of(const DisplayModeList& list) {
    return {list.modes, list.modes + list.count};
}

TEST(DisplayModeList, KeepsUsableDistinctModesSorted) {
    // The limits are tested from both sides: width 160 stays and 159 goes, width 10000 stays and
    // 10001 goes, height 100 stays and 99 goes. Depths 8, 16, 24 and 32 stay; 4 and 15 go.
    DisplayModeList list = listed({{1024, 768, 32},
                                   {640, 480, 8},
                                   {1024, 768, 32}, // again, at another refresh rate
                                   {800, 600, 16},
                                   {159, 480, 32},   // too narrow
                                   {640, 99, 32},    // too low
                                   {10001, 768, 32}, // too wide
                                   {800, 600, 15},   // no such depth
                                   {640, 480, 4},
                                   {10000, 10000, 24},
                                   {160, 100, 16},
                                   {800, 480, 32}});
    // Height sorts before depth: 800 x 480 with 32 bits comes ahead of 800 x 600 with 16.
    EXPECT_EQ(modes_of(list), (std::vector<DisplayMode>{{160, 100, 16},
                                                        {640, 480, 8},
                                                        {800, 480, 32},
                                                        {800, 600, 16},
                                                        {1024, 768, 32},
                                                        {10000, 10000, 24}}));
}

TEST(DisplayModeList, KeepsTheFirst64DistinctModes) {
    std::vector<DisplayMode> many;
    // Widths run from 2000 down to 1210, so the order given is the reverse of the sorted order and
    // shows which 64 were taken.
    for (int32_t i = 0; i < 80; ++i) many.push_back({2000 - i * 10, 600, 32});
    many.insert(many.begin() + 10, many[3]); // a repeat does not take a place
    DisplayModeList list = listed(many);
    ASSERT_EQ(list.count, DISPLAY_MODE_LIMIT);
    // The limit applies in the order given, before sorting: the last mode taken is 2000 - 630 =
    // 1370 wide. Had the repeat used a place, it would be 1380; had the smallest been kept, 1210.
    EXPECT_EQ(list.modes[0], (DisplayMode{2000 - 63 * 10, 600, 32})); // the 64th distinct one, sorted first
    EXPECT_EQ(list.modes[63], (DisplayMode{2000, 600, 32}));
}

// Already in sorted order, so a row's position here is its index. The try-order test uses those
// indexes as literals, so a row added or removed here shifts them.
const DisplayModeList STANDARD = listed({{640, 480, 8},
                                         {640, 480, 16},
                                         {640, 480, 32},
                                         {800, 600, 8},
                                         {800, 600, 16},
                                         {800, 600, 24},
                                         {1024, 768, 16},
                                         {1024, 768, 32},
                                         {1280, 1024, 32}});

struct ChoiceCase {
    const char* name;
    DisplayMode request;
    DisplayMode expected;
};

// A request with 0 bits accepts any depth. For 900 x 700 x 8 both 8-bit modes are too small, so
// the depth is given up and the deepest 1024 x 768 mode wins; the size is never given up.
TEST(DisplayModeChoice, PicksTheSmallestFittingModeOfTheDepth) {
    const ChoiceCase cases[] = {
        {"exact size and depth", {800, 600, 16}, {800, 600, 16}},
        {"next size up of the depth", {700, 500, 16}, {800, 600, 16}},
        {"depth only in larger modes", {700, 500, 32}, {1024, 768, 32}},
        {"any depth prefers more bits", {700, 500, 0}, {800, 600, 24}},
        {"any depth: the deepest mode of the smallest size", {641, 480, 0}, {800, 600, 24}},
        {"any depth: exact 640 x 480 with 32 bits", {640, 480, 0}, {640, 480, 32}},
        {"depth missing everywhere falls back to any", {800, 600, 15}, {800, 600, 24}},
        {"depth missing at fitting sizes falls back", {900, 700, 8}, {1024, 768, 32}},
        {"tiny request", {1, 1, 8}, {640, 480, 8}},
    };
    for (const ChoiceCase& c : cases) {
        int32_t i = display_mode_choose(STANDARD, c.request);
        // Stops before a -1 could be used as an array index below.
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(STANDARD.modes[i], c.expected) << c.name;
    }
}

TEST(DisplayModeChoice, TiesGoToTheLargerMode) {
    // 800 x 600 and 700 x 700 cost the same for 640 x 480; scanning from the largest down, the
    // smaller one is not strictly better.
    DisplayModeList list = listed({{700, 700, 16}, {800, 600, 16}});
    // The cost is the excess width plus the excess height: 160 + 120 = 280 for 800 x 600, and 60 +
    // 220 = 280 for 700 x 700.
    EXPECT_EQ(list.modes[display_mode_choose(list, {640, 480, 16})], (DisplayMode{800, 600, 16}));
}

TEST(DisplayModeChoice, NothingFitsOrNothingListed) {
    // One pixel wider than the widest mode is enough for no choice, even with any depth allowed.
    EXPECT_EQ(display_mode_choose(STANDARD, {1281, 600, 0}), -1);
    EXPECT_EQ(display_mode_choose(DisplayModeList{}, {640, 480, 0}), -1);
}

// The map size is in cells of 32 pixels, so 20 x 15 gives 640 x 480. With one side given, the
// other keeps the map's proportions: 600 * 20 / 15 = 800. The depth passes through unchanged.
TEST(DisplayModeRequest, FollowsMapZeroAndIsLimitedToTheLargestMode) {
    struct Case {
        DisplayMode requested;
        int32_t map_w, map_h;
        DisplayMode expected;
    } cases[] = {
        {{0, 0, 16}, 20, 15, {640, 480, 16}},     // map 0 in pixels
        {{0, 600, 0}, 20, 15, {800, 600, 0}},     // width from the height
        {{1000, 0, 32}, 20, 10, {1000, 500, 32}}, // height from the width
        {{0, 0, 0}, 100, 100, {1280, 1024, 0}},   // 3200 x 3200 lowered to the largest mode
        {{2000, 300, 8}, 15, 10, {1280, 300, 8}}, // only the side that is too large
        {{0, 500, 0}, 1, 1, {500, 500, 0}},       // the default empty map is 1 x 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_mode_request(c.requested, c.map_w, c.map_h, STANDARD), c.expected)
            << c.requested.width << "x" << c.requested.height;
}

TEST(DisplayModeTryOrder, SameSizeAfterThenEverythingBelow) {
    // STANDARD: 0 640x480x8, 1 x16, 2 x32, 3 800x600x8, 4 x16, 5 x24, 6 1024x768x16, 7 x32, 8 1280.
    int32_t order[DISPLAY_MODE_LIMIT];
    // Index 4 is tried first, then 5, the same size at a greater depth, then everything below in
    // falling order. The larger sizes 6 to 8 are left out.
    int32_t n = display_mode_try_order(STANDARD, 4, order);
    EXPECT_EQ(std::vector<int32_t>(order, order + n), (std::vector<int32_t>{4, 5, 3, 2, 1, 0}));
    n = display_mode_try_order(STANDARD, 8, order);
    EXPECT_EQ(std::vector<int32_t>(order, order + n), (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // The chooser's -1 can be passed straight in and gives an empty order.
    EXPECT_EQ(display_mode_try_order(STANDARD, -1, order), 0);
}

// Entering and leaving on the host's stand-in display, whose switch refuses the modes a test names.
class FullScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        host_reset_windows();
        g_main_window = MainWindowState{};
        g_full_screen = FullScreenState{};
        g_runtime.screen = platform::screen_metrics();
        const DisplayMode modes[] = {{640, 480, 8},  {640, 480, 16}, {640, 480, 32},
                                     {800, 600, 16}, {800, 600, 32}, {1024, 768, 32}};
        host_set_display_modes(modes, 6);
        // Null removes the condition set by an earlier test, so the switch accepts the listed
        // modes again.
        host_set_display_switch_accepts(nullptr);
        ASSERT_TRUE(create_main_window());
    }
    void TearDown() override {
        // Also runs after tests that have already left or never got in, so leaving has to be
        // harmless when full screen is not active.
        full_screen_leave();
        host_set_display_switch_accepts(nullptr);
    }
};

TEST_F(FullScreen, SwitchesToTheChosenModeAndBack) {
    g_full_screen.requested = {700, 0, 32}; // with the 1 x 1 empty map: 700 x 700, only 1024 x 768 fits
    ASSERT_TRUE(full_screen_enter());
    EXPECT_TRUE(g_full_screen.active);
    EXPECT_EQ(host_current_display_mode(), (DisplayMode{1024, 768, 32}));
    EXPECT_EQ(g_runtime.screen.screen_width, 1024);
    WindowRect r = platform::window_rect(g_main_window.handle);
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 768);

    full_screen_leave();
    EXPECT_FALSE(g_full_screen.active);
    EXPECT_EQ(host_current_display_mode(), (DisplayMode{0, 0, 0}));
    // The stored metrics must be read again on leaving, or later layout would still use the 1024 x
    // 768 mode.
    EXPECT_EQ(g_runtime.screen.screen_height, platform::screen_metrics().screen_height);
}

TEST_F(FullScreen, AFailedSwitchTriesTheSameSizeThenSmallerModes) {
    g_full_screen.requested = {800, 600, 16};
    host_set_display_switch_accepts([](const DisplayMode& m) { return m.width == 640 && m.bits == 16; });
    ASSERT_TRUE(full_screen_enter());
    // Tried 800x600x16, 800x600x32, then 640x480x32 (refused), 640x480x16.
    EXPECT_EQ(host_current_display_mode(), (DisplayMode{640, 480, 16}));
    // The state records the mode that was really set, not the one requested.
    EXPECT_EQ(g_full_screen.mode, (DisplayMode{640, 480, 16}));
}

TEST_F(FullScreen, NoWorkingModeLeavesWindowedMode) {
    g_full_screen.requested = {640, 480, 8};
    host_set_display_switch_accepts([](const DisplayMode&) { return false; });
    EXPECT_FALSE(full_screen_enter());
    EXPECT_FALSE(g_full_screen.active);
    EXPECT_EQ(host_current_display_mode(), (DisplayMode{0, 0, 0}));
    // A newly created window is hidden until it is first shown, so the failed entry itself has to
    // show it.
    EXPECT_TRUE(platform::window_visible(g_main_window.handle));
}

} // namespace
} // namespace kuvix
