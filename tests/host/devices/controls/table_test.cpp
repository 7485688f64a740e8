// The window table: entries reused through the free list, the control rings, what closing does to the
// entries a window owns and to the selectors, and the scroll-bar and edge-style rules.
#include <gtest/gtest.h>

#include <vector>

#include "controls_fixture.h"
#include "devices/controls/control_styles.h"

namespace kuvix {
namespace {

// Drives the window table through its calls, then reads the entries and the shared selectors in
// g_windows.sel. ring collects the controls of one window in visiting order, so a test can compare
// the whole order with a list; index 0 is the main window. A new control belongs to the window
// that is current when it is created, so the order of the create calls decides what closing a
// window takes with it. The edge-style tests need no table and run without the fixture.
std::vector<int32_t> ring(int32_t w) {
    std::vector<int32_t> out;
    for_each_control(w, [&out](int32_t c) { out.push_back(c); });
    return out;
}

using WindowTableTest = ControlsTest;

TEST_F(WindowTableTest, ControlsRingInCreationOrderAndFreedIndicesComeBack) {
    int32_t a = create_control(KIND_BUTTON, 0, TextString());
    int32_t b = create_control(KIND_EDIT, 0, TextString());
    int32_t c = create_control(KIND_LABEL, 0, TextString());
    EXPECT_EQ(ring(0), (std::vector<int32_t>{a, b, c}));
    // The window's own entry closes the ring, so its prev is the control added last.
    EXPECT_EQ(entry(0).prev, c);
    EXPECT_TRUE(g_windows.sel.controls_mode);

    // The middle control is closed, so its two neighbours have to be linked to each other.
    close_entry(b);
    EXPECT_EQ(ring(0), (std::vector<int32_t>{a, c}));
    EXPECT_EQ(window_entry(b), nullptr);
    int32_t d = create_control(KIND_BUTTON, 0, TextString());
    EXPECT_EQ(d, b) << "the freed index is taken first";
    EXPECT_EQ(ring(0), (std::vector<int32_t>{a, c, d})) << "a reused entry joins at the end";

    // b is left out because its index now belongs to d.
    for (int32_t n : {a, c, d}) close_entry(n);
    EXPECT_FALSE(g_windows.sel.controls_mode) << "the last control gone, the playfield comes back";
    EXPECT_TRUE(ring(0).empty());
}

TEST_F(WindowTableTest, AReusedIndexInheritsNoSelector) {
    int32_t a = create_control(KIND_BUTTON, 0, TextString());
    // All three selectors point at the same entry before it closes, so each has to be cleared.
    set_escape_entry(a);
    focus_entry(a);
    select_entry(a);
    close_entry(a);
    EXPECT_EQ(g_windows.sel.escape, -1);
    EXPECT_EQ(g_windows.sel.current, -1);
    // The focus falls back to the main window, index 0, while the other two selectors become -1,
    // none.
    EXPECT_EQ(g_windows.sel.focus, 0);

    int32_t again = create_control(KIND_BUTTON, 0, TextString());
    // Without real reuse of the index, the check below would prove nothing, so the test stops here
    // if it differs.
    ASSERT_EQ(again, a);
    EXPECT_EQ(g_windows.sel.escape, -1) << "Esc must not click the new entry";
}

TEST_F(WindowTableTest, SelectorsRefuseUnusedIndices) {
    int32_t a = create_control(KIND_BUTTON, 0, TextString());
    // One negative index, one far beyond the entries made here and one just after a.
    for (int32_t bad : {-5, 99, a + 1}) {
        select_entry(bad);
        EXPECT_EQ(g_windows.sel.current, -1) << bad;
        set_escape_entry(bad);
        EXPECT_EQ(g_windows.sel.escape, -1) << bad;
    }
    close_entry(0);
    EXPECT_NE(window_entry(0), nullptr) << "the main window is never closed";
}

TEST_F(WindowTableTest, ClosingAWindowClosesWhatItOwnsAndGivesBackItsOwner) {
    int32_t w = create_window(KIND_WINDOW);
    EXPECT_EQ(g_windows.sel.current_window, w);
    EXPECT_FALSE(platform::window_enabled(g_main_window.handle)) << "the owner waits for its window";
    // b is created while w is current and e while inner is, so closing w has to reach two levels
    // down.
    int32_t b = create_control(KIND_BUTTON, 0, TextString());
    int32_t inner = create_window(KIND_WINDOW_PLAIN);
    int32_t e = create_control(KIND_EDIT, 0, TextString());
    EXPECT_EQ(entry(b).owner, w);
    EXPECT_EQ(entry(e).owner, inner);
    EXPECT_FALSE(g_windows.sel.controls_mode) << "controls of other windows leave the main window alone";
    // The escape entry is the deepest control, which closes only as a consequence of closing
    // inner.
    set_escape_entry(e);

    close_entry(w);
    for (int32_t n : {w, b, inner, e}) EXPECT_EQ(window_entry(n), nullptr) << n;
    EXPECT_EQ(g_windows.sel.current_window, 0);
    EXPECT_TRUE(platform::window_enabled(g_main_window.handle));
    EXPECT_EQ(g_windows.sel.focus, 0);
    EXPECT_EQ(g_windows.sel.escape, -1);
    EXPECT_EQ(g_windows.sel.current, -1);
}

TEST_F(WindowTableTest, NewWindowsAreOffsetAndSmaller) {
    int32_t w = create_window(KIND_WINDOW);
    WindowRect r = platform::window_rect(handle(w));
    EXPECT_EQ(r.left, 116);
    EXPECT_EQ(r.top, 66);
    EXPECT_EQ(r.right - r.left, 608);
    EXPECT_EQ(r.bottom - r.top, 448);
    // entry_geometry takes no entry and reads the selected one.
    select_entry(w);
    // 768 - 448 - 66 leaves 254 pixels below the window, and 254 / 32 is 7.9375.
    EXPECT_DOUBLE_EQ(entry_geometry(Geometry::Y), (768 - 448 - 66) / 32.0)
        << "windows count y from the screen's bottom";
}

TEST_F(WindowTableTest, ScrollBarSteps) {
    int32_t s = shown(KIND_SCROLLBAR_H);
    WindowEntry& e = entry(s);
    EXPECT_EQ(e.scroll_largest, 9000);
    scroll_set_page(e, 0.5);
    // The range is what the page leaves of 10000: a page of 0.5 gives 5000, and a page of 1 gives
    // 0 further down.
    EXPECT_EQ(e.scroll_largest, 5000);
    // THUMB divides by the range, 2500 / 5000 = 0.5. LINE_UP from 0.05 would go from 250 to -250
    // and stops at 0. BOTTOM at 1 returns false because the result tells whether the position
    // moved, not whether the action was known.
    struct Case {
        ScrollAction action;
        int32_t thumb;
        double from, to;
        bool changed;
    } cases[] = {
        {ScrollAction::LINE_DOWN, 0, 0.3, 0.4, true}, // a line is page / 10: 500 of 5000
        {ScrollAction::LINE_UP, 0, 0.05, 0, true},    // clamped at the top
        {ScrollAction::PAGE_DOWN, 0, 0.8, 1, true},   // and at the bottom
        {ScrollAction::THUMB, 2500, 0, 0.5, true},    {ScrollAction::BOTTOM, 0, 1, 1, false},
        {ScrollAction::OTHER, 0, 0.3, 0.3, false},
    };
    for (const Case& c : cases) {
        // Each row sets its own start; the page of 0.5 set above holds for them all.
        e.scroll_position = c.from;
        EXPECT_EQ(scroll_user_action(e, c.action, c.thumb), c.changed) << static_cast<int>(c.action);
        EXPECT_DOUBLE_EQ(e.scroll_position, c.to) << static_cast<int>(c.action);
    }
    scroll_set_page(e, 0);
    // A page of 0 is raised to one part in 10000. A tenth of that is less than one step, so
    // without a minimum LINE_DOWN would not move.
    EXPECT_DOUBLE_EQ(e.scroll_page, 0.0001);
    e.scroll_position = 0.5;
    EXPECT_TRUE(scroll_user_action(e, ScrollAction::LINE_DOWN, 0)) << "the line step is at least 1";
    scroll_set_page(e, 1);
    EXPECT_EQ(e.scroll_largest, 0);
    // The range is 0 here, so there is nowhere to move and the action reports no change.
    EXPECT_FALSE(scroll_user_action(e, ScrollAction::PAGE_DOWN, 0));
}

TEST(EdgeStyles, EveryCombinationOfTheThreeSwitches) {
    // The switches do not simply add up, so all eight combinations are spelled out. A frame alone
    // gives WS_EX_CLIENTEDGE, but adding sizeable turns it into WS_EX_STATICEDGE, and caption with
    // sizeable drops the WS_BORDER that sizeable alone has.
    struct Case {
        bool frame, caption, sizeable;
        uint32_t style, ex_style;
    } cases[] = {
        {false, false, false, 0, 0},
        {false, true, false, 0, WS_EX_STATICEDGE},
        {true, false, false, WS_BORDER, WS_EX_CLIENTEDGE},
        {true, true, false, WS_BORDER, WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME},
        {false, false, true, WS_BORDER, 0},
        {false, true, true, 0, WS_EX_DLGMODALFRAME},
        {true, false, true, WS_BORDER, WS_EX_STATICEDGE},
        {true, true, true, WS_BORDER, WS_EX_STATICEDGE | WS_EX_CLIENTEDGE},
    };
    for (const Case& c : cases) {
        EdgeStyle s = control_edge_style(c.frame, c.caption, c.sizeable);
        EXPECT_EQ(s.style, c.style) << c.frame << c.caption << c.sizeable;
        EXPECT_EQ(s.ex_style, c.ex_style) << c.frame << c.caption << c.sizeable;
    }
}

TEST(EdgeStyles, WindowsFromTheirSwitches) {
    EdgeStyle framed = window_edge_style(true, true, true, true, false);
    // WS_CAPTION consists of two bits, so the masked value is compared as a whole; a plain test
    // for non-zero would pass with one of them.
    EXPECT_EQ(framed.style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CAPTION),
              WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CAPTION);
    EXPECT_TRUE(framed.ex_style & WS_EX_WINDOWEDGE);
    EdgeStyle fixed = window_edge_style(true, false, false, false, false);
    EXPECT_EQ(fixed.style & (WS_THICKFRAME | WS_MINIMIZEBOX), 0u);
    EXPECT_TRUE(fixed.ex_style & WS_EX_DLGMODALFRAME);
    // Only the last argument differs from the call for fixed, which had no minimise box.
    EXPECT_TRUE(window_edge_style(true, false, false, false, true).style & WS_MINIMIZEBOX)
        << "the main window keeps a minimise box with a frame";
    EdgeStyle bare = window_edge_style(false, true, false, false, false);
    EXPECT_TRUE(bare.ex_style & WS_EX_STATICEDGE);
}

} // namespace
} // namespace kuvix
