// The display-mode grammar and list, the code pages' character sets, and the font list.
#include "devices/system/settings.h"
#include "executor/main_window.h"
#include "executor/runtime_state.h"
#include "foundation/language_state.h"
#include "platform/host_window.h"
#include "system_fixture.h"

namespace kuvix::test {
namespace {

using SettingsTest = SystemTest;

TEST_F(SettingsTest, DisplayModeGrammar) {
    // The mode is width, height and colour depth, with 0 for a part not given. Small sizes are
    // multiplied by 32: 20 by 15 gives 640 by 480, and 159 by 99 gives 5088 by 3168. A sign is
    // dropped, a width is held to 10000 and a third size is ignored. Depths go to the nearest
    // multiple of 8, halves upwards, and stop at 32: 12 gives 16, 20 and 26 give 24, 28 and 40
    // give 32.
    struct Case {
        std::string text;
        DisplayMode mode;
    } cases[] = {
        {"1024*768/32", {1024, 768, 32}},
        {"20x15\\16", {640, 480, 16}}, // icon units below 160 and 100
        {"1024X768", {1024, 768, 0}},
        {"-800*600", {800, 600, 0}},
        {"800", {800, 0, 0}},
        {"", {0, 0, 0}},
        {"159*99", {5088, 3168, 0}},
        {"160*100/8", {160, 100, 8}},
        {"99999*400*2/12", {10000, 400, 16}},
        {"800*600/20", {800, 600, 24}},
        {"800*600/26", {800, 600, 24}},
        {"800*600/28", {800, 600, 32}},
        {"800*600/40", {800, 600, 32}},
        {"800*600/", {800, 600, 0}},
        {"640.4*480/15.9", {640, 480, 16}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_display_mode(txt(c.text)), c.mode) << c.text;
}

TEST_F(SettingsTest, DisplayModeListMarksTheCurrentMode) {
    DisplayModeList list;
    // Out of order on purpose: the text lists them by size and then by depth, so 1024*768/16 comes
    // before 1024*768/32.
    DisplayMode modes[] = {{1024, 768, 32}, {640, 480, 16}, {1024, 768, 16}};
    display_modes_collect(list, modes, 3);
    EXPECT_EQ(str(display_modes_text(list, {1024, 768, 32})),
              "640*480/16\r\n1024*768/16\r\n1024*768/32<\r\n");
    // A current mode that is not in the list leaves all lines unmarked.
    EXPECT_EQ(str(display_modes_text(list, {800, 600, 32})), "640*480/16\r\n1024*768/16\r\n1024*768/32\r\n");
}

TEST_F(SettingsTest, CodePagesSelectTheirCharacterSets) {
    // The page comes as the program's floating-point number. A negative one is stored as 0. Pages
    // without a character set of their own here, such as 437 and 1255, are stored as given and
    // select 1.
    struct Case {
        double code_page;
        uint32_t stored, charset;
    } cases[] = {
        {1250, 1250, 238}, {1251, 1251, 204}, {1252, 1252, 0}, {1253, 1253, 161}, {1254, 1254, 162},
        {1256, 1256, 178}, {1257, 1257, 186}, {1255, 1255, 1}, {437, 437, 1},     {-5, 0, 1},
    };
    for (const Case& c : cases) {
        set_code_page(c.code_page);
        EXPECT_EQ(language_state.code_page, c.stored) << c.code_page;
        EXPECT_EQ(language_state.character_set, c.charset) << c.code_page;
    }
}

TEST_F(SettingsTest, TheFontListNamesEachFamilyOnce) {
    settings_shutdown();
    EXPECT_EQ(str(font_list()), "Arial\r\nCourier New\r\n");
    // Asking again must give the same text, not add the families a second time.
    EXPECT_EQ(str(font_list()), "Arial\r\nCourier New\r\n");
    settings_shutdown();
}

} // namespace
} // namespace kuvix::test

namespace kuvix::test {
namespace {

// The status line and the display-mode setting over the host's stand-in windows and display.
class MainWindowSettings : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        host_reset_windows();
        // The window and full-screen states are globals, so they go back to their defaults before
        // a window is created.
        g_main_window = MainWindowState{};
        g_full_screen = FullScreenState{};
        g_runtime.screen = platform::screen_metrics();
        const DisplayMode modes[] = {{640, 480, 16}, {800, 600, 32}, {1024, 768, 32}};
        host_set_display_modes(modes, 3);
        // Removes the callback that the mode-switch test installs, since it points to a counter
        // local to that test.
        host_set_display_switch_accepts(nullptr);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without its window.
        ASSERT_TRUE(create_main_window());
        settings_shutdown();
    }
    void TearDown() override {
        // Full screen is left first, while the window and display settings it relies on are still
        // there.
        full_screen_leave();
        delete_system_brushes();
        settings_shutdown();
        SystemTest::TearDown();
    }
    static int32_t height(WindowHandle w) {
        WindowRect r = platform::window_rect(w);
        return r.bottom - r.top;
    }
};

TEST_F(MainWindowSettings, TheStatusBarShowsWhileThereIsATextAndTheWindowGrowsByIt) {
    WindowHandle bar = g_main_window.status_bar;
    // Measured before there is a text, as the height to which the window must return.
    int32_t plain = height(g_main_window.handle);
    // Only stores the text. The bar and the window's height change in apply_window_texts, so a
    // caller sees nothing until then.
    set_status_text(txt("Ready\r\nmore"));
    EXPECT_FALSE(platform::window_visible(bar)); // at the next refresh
    apply_window_texts();
    EXPECT_TRUE(platform::window_visible(bar));
    EXPECT_EQ(height(g_main_window.handle), plain + height(bar));
    set_status_text(txt(""));
    apply_window_texts();
    EXPECT_FALSE(platform::window_visible(bar));
    EXPECT_EQ(height(g_main_window.handle), plain);
}

TEST_F(MainWindowSettings, ActivatingRestoresAMinimisedWindow) {
    // The flags and the host's window are set by hand to the state of a minimised program in the
    // background.
    g_runtime.application_active = false;
    g_main_window.minimized = true;
    platform::show_window(g_main_window.handle, ShowMode::MINIMIZE);
    set_app_active(true);
    EXPECT_TRUE(app_active());
    EXPECT_TRUE(platform::window_visible(g_main_window.handle));
    // Hidden so that an activation which did act would show: it would make the window visible
    // again.
    platform::show_window(g_main_window.handle, ShowMode::HIDE);
    set_app_active(true); // already active: nothing
    EXPECT_FALSE(platform::window_visible(g_main_window.handle));
    set_app_active(false);
    EXPECT_FALSE(app_active());
}

TEST_F(MainWindowSettings, FullScreenHidesTheStatusBar) {
    set_status_text(txt("Ready"));
    apply_window_texts();
    set_videomodes(txt("25*15/32")); // icon units: 800 x 480
    ASSERT_TRUE(g_full_screen.active);
    // The request is kept as it was asked for, although 800 by 480 is not among the host's modes.
    // The display itself goes to 800 by 600, a listed mode with room for it.
    EXPECT_EQ(g_full_screen.requested, (DisplayMode{800, 480, 32}));
    EXPECT_EQ(host_current_display_mode(), (DisplayMode{800, 600, 32}));
    // The text is still "Ready", so it is full screen alone that hides the bar at this refresh.
    apply_window_texts();
    EXPECT_FALSE(platform::window_visible(g_main_window.status_bar));
    // The mark follows the mode in use, not the requested one.
    EXPECT_EQ(str(videomodes()), "640*480/16\r\n800*600/32<\r\n1024*768/32\r\n");
}

TEST_F(MainWindowSettings, SettingTheModeInUseAgainDoesNotSwitch) {
    int32_t switches = 0;
    // Static, so that the lambda can reach the count without a capture. It is assigned on a line
    // of its own because an initialiser would run only once and keep pointing to the first run's
    // local if the test is repeated.
    static int32_t* counter;
    counter = &switches;
    host_set_display_switch_accepts([](const DisplayMode&) {
        ++*counter;
        return true;
    });
    // Both spellings parse to 800 by 600 at 32 bits, so the second call finds its mode already in
    // use and the host is asked only once.
    set_videomodes(txt("800x600\\32"));
    set_videomodes(txt("800*600/32"));
    EXPECT_EQ(switches, 1);
    // A different mode does switch, which shows that the counter still works after the call that
    // was skipped.
    set_videomodes(txt("1024*768/32"));
    EXPECT_EQ(switches, 2);
    EXPECT_EQ(host_current_display_mode(), (DisplayMode{1024, 768, 32}));
}

} // namespace
} // namespace kuvix::test
