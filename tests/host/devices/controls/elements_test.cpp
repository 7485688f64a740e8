// What programs see of controls on the stand-in window system: placement and geometry in icon units,
// values per kind, table cells, clicked flags from the user's actions and none from the program's own,
// close requests, and the font the controls share.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "devices/controls/table_cells.h"
#include "platform/host_fonts.h"

namespace kuvix {
namespace {

using Elements = ControlsTest;

// The entry_ functions work on the current entry, which creating a control sets. An icon unit is
// 32 pixels: centring 80 x 24 in 640 x 480 gives left 280 (8.75 units) and top 228. Y runs from
// the client area's bottom to the control's bottom edge: 480 - 252 = 228 pixels, or 7.125.
TEST_F(Elements, ANewButtonIsHiddenAndCentred) {
    int32_t b = create_control(KIND_BUTTON, 0, TextString());
    EXPECT_EQ(g_windows.sel.current, b);
    EXPECT_FALSE(platform::window_visible(handle(b)));
    EXPECT_FALSE(entry_state(State::VISIBLE));
    set_entry_state(State::VISIBLE, true);
    EXPECT_TRUE(platform::window_visible(handle(b)));
    WindowRect r = platform::window_rect(handle(b));
    EXPECT_EQ(r.left, 280);
    EXPECT_EQ(r.top, 228);
    EXPECT_EQ(r.right - r.left, 80);
    EXPECT_EQ(r.bottom - r.top, 24);
    EXPECT_DOUBLE_EQ(entry_geometry(Geometry::X), 8.75);
    EXPECT_DOUBLE_EQ(entry_geometry(Geometry::Y), 7.125);
    EXPECT_DOUBLE_EQ(entry_geometry(Geometry::W), 2.5);
    EXPECT_DOUBLE_EQ(entry_geometry(Geometry::H), 0.75);
}

// Y = 0 puts the bottom edge on the client area's bottom. A new height then moves only the top
// edge: 2 units are 64 pixels.
TEST_F(Elements, GeometryCountsFromTheBottomAndHeightKeepsTheBottomEdge) {
    shown(KIND_BUTTON);
    set_entry_geometry(Geometry::Y, 0);
    EXPECT_EQ(platform::window_rect(handle(g_windows.sel.current)).bottom, 480);
    EXPECT_DOUBLE_EQ(entry_geometry(Geometry::Y), 0);
    set_entry_geometry(Geometry::H, 2);
    WindowRect r = platform::window_rect(handle(g_windows.sel.current));
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(r.top, 480 - 64);
    // Converting such a value to an integer unchecked would be undefined, so it must be limited
    // first.
    set_entry_geometry(Geometry::X, 1e300);
    EXPECT_GT(entry_geometry(Geometry::X), 0) << "a huge value is clamped, not wrapped";
    select_entry(-1);
    // The fixture's screen is 1024 pixels wide, and 1024 / 32 = 32.
    EXPECT_DOUBLE_EQ(entry_geometry(Geometry::W), 32.0) << "no entry: the screen's width";
}

// A progress bar keeps whole hundredths and limits the value to 0 to 1, so 0.456 reads back as
// 0.46.
TEST_F(Elements, ValuesOfProgressAndTrackBars) {
    shown(KIND_PROGRESS);
    struct Case {
        double set, read;
    } progress[] = {{0.456, 0.46}, {1.7, 1}, {-3, 0}};
    for (const Case& c : progress) {
        set_entry_value(c.set);
        EXPECT_DOUBLE_EQ(entry_value(), c.read) << c.set;
    }
    int32_t v = shown(KIND_TRACKBAR_V);
    EXPECT_DOUBLE_EQ(entry_value(), 0) << "a vertical track bar starts at the bottom";
    set_entry_value(0.3);
    // The control counts from the top and the value from the bottom: 100 - 30 = 70.
    EXPECT_EQ(platform::range_position(handle(v), true), 70);
    EXPECT_DOUBLE_EQ(entry_value(), 0.3);
}

// value2 is the page's share of a range of 10 000, and value is the position within what the page
// leaves free: 0.3 * (10 000 - 5000) = 1500. The page is set first because the position depends on
// it.
TEST_F(Elements, ScrollBarValuesAndTheUsersArrow) {
    int32_t s = shown(KIND_SCROLLBAR_H);
    set_entry_value2(0.5);
    set_entry_value(0.3);
    int32_t page = 0, position = 0;
    platform::scroll_bar_info(handle(s), page, position);
    EXPECT_EQ(page, 5000);
    EXPECT_EQ(position, 1500);
    EXPECT_FALSE(take_click()) << "the program's changes click nothing";
    // An arrow moves the position by 500, and 2000 / 5000 reads as 0.4.
    host_user_scroll(handle(s), 1, 0); // one line down
    EXPECT_DOUBLE_EQ(entry_value(), 0.4);
    platform::scroll_bar_info(handle(s), page, position);
    EXPECT_EQ(position, 2000);
    EXPECT_TRUE(take_click());
    EXPECT_FALSE(take_click()) << "reading clears the flag";
}

// For a table, value is the current row, value2 the current column and text the cell where they
// meet. The cell store changes at once, while the list view learns of new rows and the selection
// only in sync_tables.
TEST_F(Elements, TableCellsThroughValueValue2AndText) {
    int32_t t = shown(KIND_TABLE, "A\r\nB\r\nC");
    set_entry_value2(1);
    set_entry_value(5);
    set_entry_text(text_from_chars("x"));
    EXPECT_EQ(platform::table_row_count(handle(t)), 1) << "the list view hears of the rows at the next pump";
    sync_tables();
    EXPECT_EQ(platform::table_row_count(handle(t)), 6);
    EXPECT_EQ(platform::table_selected_row(handle(t)), 5);
    EXPECT_EQ(entry(t).table->rows, 6);
    EXPECT_EQ(entry_text(), text_from_chars("x"));
    EXPECT_EQ(table_cell(*entry(t).table, 5, 1), text_from_chars("x"));
    EXPECT_DOUBLE_EQ(entry_value(), 5);

    // The cell store refuses the row, so the selection is dropped and the six rows stay as they
    // were.
    set_entry_value(1e9);
    EXPECT_DOUBLE_EQ(entry_value(), -1) << "a row past the cap selects nothing";
    EXPECT_EQ(entry(t).table->rows, 6);
    // Selects a row again, so that the -1 after it has something to deselect.
    set_entry_value(2);
    set_entry_value(-1);
    EXPECT_DOUBLE_EQ(entry_value(), -1) << "a negative row deselects";
    sync_tables();
    EXPECT_EQ(platform::table_selected_row(handle(t)), -1);
    EXPECT_FALSE(take_click()) << "the program's selections click nothing";

    // The table has three columns, so the text set for column 7 is not stored anywhere.
    set_entry_value2(7);
    set_entry_text(text_from_chars("y"));
    EXPECT_TRUE(entry_text().empty()) << "an invalid column has no text";
    set_entry_value2(0);
    // The width applies to the column chosen by value2, here 0: 2.5 units of 32 pixels are 80.
    set_table_column_width_units(2.5);
    EXPECT_EQ(platform::table_column_width(handle(t), 0), 80);
    EXPECT_DOUBLE_EQ(table_column_width_units(), 2.5);
    // 6 is binary 110, and its low two bits are 2.
    set_table_column_alignment(6); // low two bits
    EXPECT_DOUBLE_EQ(table_column_alignment(), 2);
    list_clear_items();
    EXPECT_EQ(entry(t).table->rows, 1);
}

// The row chosen by the user differs from the one set by the program, so both the value and the
// table's own current row have to follow the control.
TEST_F(Elements, TheUsersRowSelectionClicks) {
    int32_t t = shown(KIND_TABLE, "A\r\nB");
    set_entry_value(3);
    set_entry_value2(1);
    host_user_select(handle(t), 2);
    EXPECT_DOUBLE_EQ(entry_value(), 2);
    EXPECT_TRUE(take_click());
    EXPECT_EQ(entry(t).table->current_row, 2);
}

// Typing and clicking by the user set the clicked flag; the same changes made by the program do
// not. take_click also clears the flag, so each check starts fresh.
TEST_F(Elements, ClicksComeFromTheUserOnly) {
    int32_t edit = shown(KIND_EDIT);
    set_entry_text(text_from_chars("typed by the program"));
    EXPECT_FALSE(take_click());
    host_user_type(handle(edit), "typed by the user");
    EXPECT_TRUE(take_click());
    EXPECT_EQ(entry_text(), text_from_chars("typed by the user"));

    int32_t check = shown(KIND_CHECKBOX);
    set_entry_state(State::CHECKED, true);
    EXPECT_FALSE(take_click());
    EXPECT_EQ(platform::button_state(handle(check)), 1);
    // The box was checked by the program, so the user's click unchecks it, and the entry's state
    // must follow.
    host_user_click(handle(check));
    EXPECT_TRUE(take_click());
    EXPECT_FALSE(entry_state(State::CHECKED)) << "the flag follows the control";
}

// KIND_RADIO joins the group that KIND_RADIO_GROUP began. Only a click that changes the button to
// checked counts.
TEST_F(Elements, RadioButtonsCountOnlyWhenTheClickChecksThem) {
    int32_t first = shown(KIND_RADIO_GROUP);
    int32_t second = shown(KIND_RADIO);
    host_user_click(handle(second));
    EXPECT_TRUE(take_click());
    host_user_click(handle(second));
    EXPECT_FALSE(take_click()) << "clicking the checked button again";
    select_entry(first);
    // Must clear the other button in both places, its entry's state and the control itself,
    // without setting its clicked flag.
    set_entry_state(State::CHECKED, true);
    select_entry(second);
    EXPECT_FALSE(entry_state(State::CHECKED)) << "checking one unchecks its group";
    EXPECT_EQ(platform::button_state(handle(second)), 0);
    EXPECT_FALSE(take_click());
}

// The control's state is 0 for unchecked, 1 for checked and 2 for indeterminate; checking the
// button ends the third state.
TEST_F(Elements, ThreeStateButtons) {
    shown(KIND_CHECKBOX3);
    set_entry_state(State::INDETERMINATE, true);
    EXPECT_EQ(platform::button_state(handle(g_windows.sel.current)), 2);
    set_entry_state(State::CHECKED, true);
    EXPECT_FALSE(entry_state(State::INDETERMINATE));
    shown(KIND_CHECKBOX);
    set_entry_state(State::INDETERMINATE, true);
    EXPECT_FALSE(entry_state(State::INDETERMINATE)) << "a two-state check box has no third state";
}

// While the window is not closable, a close message leaves the entry in place and records a
// request that can be taken once. Otherwise the entry goes and no request is left.
TEST_F(Elements, AWindowThatIsNotClosableOnlyRequests) {
    int32_t w = create_window(KIND_WINDOW);
    set_closable(false);
    platform::send_message(handle(w), MSG_CLOSE, 0, 0);
    EXPECT_NE(window_entry(w), nullptr);
    EXPECT_TRUE(take_close_request());
    EXPECT_FALSE(take_close_request());
    set_closable(true);
    platform::send_message(handle(w), MSG_CLOSE, 0, 0);
    EXPECT_EQ(window_entry(w), nullptr);
    EXPECT_FALSE(take_close_request());
}

// The value is the zero-based index of the selected item, -1 for none. Setting the text to that of
// an item selects it, so "two" gives 1.
TEST_F(Elements, ListsSelectByIndexAndByText) {
    int32_t list = shown(KIND_COMBO_LIST);
    for (const char* item : {"one", "two", "three"}) list_add_item(text_from_chars(item));
    EXPECT_DOUBLE_EQ(entry_value(), -1);
    set_entry_text(text_from_chars("two"));
    EXPECT_DOUBLE_EQ(entry_value(), 1);
    EXPECT_EQ(entry_text(), text_from_chars("two"));
    host_user_select(handle(list), 2);
    EXPECT_EQ(entry_text(), text_from_chars("three")) << "the user's selection refreshes the text";
    EXPECT_TRUE(take_click());
    list_clear_items();
    EXPECT_TRUE(entry_text().empty());
}

// value is the caret's line and value2 its column, both counted from 0.
TEST_F(Elements, MultiLineEditCaretLineAndColumn) {
    shown(KIND_EDIT_MULTI);
    set_entry_text(text_from_chars("first\r\nsecond line\r\nthird"));
    set_entry_value(1);
    set_entry_value2(4);
    EXPECT_DOUBLE_EQ(entry_value(), 1);
    EXPECT_DOUBLE_EQ(entry_value2(), 4);
    // Column 4 exists in "third" as well, so changing the line can keep it.
    set_entry_value(2);
    EXPECT_DOUBLE_EQ(entry_value2(), 4) << "the column is kept";
    // "third" has five characters, so its end is column 5.
    set_entry_value2(99);
    EXPECT_DOUBLE_EQ(entry_value2(), 5) << "at most the line's end";
}

// The right and bottom edges lie outside: 280 + 80 = 360 and 228 + 24 = 252 no longer count. The
// cases test the corner pixels and the first pixel beyond each side.
TEST_F(Elements, TheMouseOverAnEntry) {
    int32_t b = shown(KIND_BUTTON); // 280 .. 359 x 228 .. 251 of the client area
    struct Case {
        int32_t x, y;
        bool over;
    } cases[] = {{300, 240, true},  {280, 228, true},  {359, 251, true}, {360, 240, false},
                 {279, 240, false}, {300, 227, false}, {300, 252, false}};
    for (const Case& c : cases) {
        host_set_cursor(c.x, c.y);
        EXPECT_EQ(mouse_over_entry(b), c.over) << c.x << "," << c.y;
    }
    EXPECT_FALSE(mouse_over_entry(b + 1)) << "an unused entry";
}

// A font made for each control would show here as 1000 live fonts.
TEST_F(Elements, ThousandControlsShareOneFont) {
    for (int i = 0; i < 1000; ++i) create_control(KIND_BUTTON, 0, TextString());
    EXPECT_EQ(host_fonts_alive(), 1);
    // Entry 1 is shown while entry 1000 stays hidden; both must use the same font.
    select_entry(1);
    set_entry_state(State::VISIBLE, true);
    void* shared = host_control_font(handle(1));
    EXPECT_NE(shared, nullptr);
    EXPECT_EQ(host_control_font(handle(1000)), shared);
}

} // namespace
} // namespace kuvix
