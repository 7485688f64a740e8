// The window system's standard and common controls: creating them and asking or telling them what they
// hold (button states, edit carets, list items, ranges, scroll bars, list-view rows and columns), the
// rich-edit library and the find dialog. Styles and notification codes are the window system's values.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix {

// Notifications and messages the window controls handle in the window procedure.
constexpr uint32_t MSG_DRAWITEM = 0x002B;
constexpr uint32_t MSG_NOTIFY = 0x004E;
constexpr uint32_t MSG_COMMAND = 0x0111;
constexpr uint32_t MSG_HSCROLL = 0x0114;
constexpr uint32_t MSG_VSCROLL = 0x0115;
constexpr uint32_t MSG_CTLCOLOR_FIRST = 0x0132; // edit 0x133, list box 0x134, button 0x135, static 0x138
constexpr uint32_t MSG_CTLCOLOR_LAST = 0x0138;
constexpr uint32_t MSG_CHAR = 0x0102;

// What a control's notification says, decoded by the platform.
enum class ControlEvent : uint8_t {
    NONE,
    CLICKED,  // a button was clicked, a list selection or an edit's text changed
    FOCUSED,  // the control took the focus
    SCROLLED, // a track bar moved, or a scroll bar (its action below)
    ROW_SELECTED,
};

struct ControlNotice {
    ControlEvent event = ControlEvent::NONE;
    int32_t id = 0; // the control identifier (its entry)
    WindowHandle control = nullptr;
    int32_t scroll_action = 0; // SB_ codes: 0 line up, 1 line down, 2 page up, 3 page down, 4 thumb
                               // position, 5 thumb track, 6 top, 7 bottom, other 8
    int32_t thumb = 0;
    int32_t row = -1; // ROW_SELECTED
};

// One row of an own-drawn table or picture box to draw, from the draw notification.
struct DrawRequest {
    int32_t id = 0;
    void* dc = nullptr;
    WindowRect rect{};
    int32_t row = -1;
    bool selected = false, focused = false;
};

namespace platform {

// The rich-edit library, loaded on first use (false when it is missing), and the common controls.
bool load_rich_edit();
void init_common_controls();

// A child control of parent with the entry as its identifier; nullptr on failure.
WindowHandle create_control(const char* class_name, uint32_t style, uint32_t ex_style, const WindowRect& rect,
                            WindowHandle parent, int32_t id);
void enable_window(WindowHandle window, bool enabled);
bool window_enabled(WindowHandle window);
uint32_t window_style(WindowHandle window);
uint32_t window_ex_style(WindowHandle window);
void set_window_icon(WindowHandle window, void* icon);
void set_control_font(WindowHandle window, void* font);
void redraw_window(WindowHandle window);
WindowHandle focused_window();
// Whether the Shift or Control key is down now.
bool shift_down();
bool control_down();
// The mouse cursor in window's client pixels (the screen's for nullptr); false when it is unknown.
bool cursor_position(WindowHandle window, int32_t& x, int32_t& y);

// Decodes a command, notify or scroll message sent to a window; event NONE when it is none of them.
ControlNotice decode_control_notice(uint32_t message, uintptr_t wparam, intptr_t lparam);
// Decodes an own-draw request; false when the message is not one.
bool decode_draw_request(uintptr_t wparam, intptr_t lparam, DrawRequest& out);

// The length of a window's text (its text itself goes through the text system).
int32_t control_text_length(WindowHandle window);

// Buttons: 0 unchecked, 1 checked, 2 indeterminate; a click as the user's.
int32_t button_state(WindowHandle window);
void set_button_state(WindowHandle window, int32_t state);
void click_button(WindowHandle window);

// Edits: the selection, lines, caret and scrolling; rich edits stream text in.
void edit_selection(WindowHandle window, int32_t& start, int32_t& end);
void edit_select(WindowHandle window, int32_t start, int32_t end);
void edit_scroll_caret(WindowHandle window);
int32_t edit_line_from_char(WindowHandle window, int32_t position);
int32_t edit_line_index(WindowHandle window, int32_t line); // -1 past the last line
int32_t edit_line_count(WindowHandle window);
int32_t edit_first_visible_line(WindowHandle window);
void edit_scroll_lines(WindowHandle window, int32_t lines);
void edit_set_read_only(WindowHandle window, bool read_only);
void edit_set_limit(WindowHandle window, int32_t limit);
void rich_edit_setup(WindowHandle window, bool plain_text);
void rich_edit_stream_in(WindowHandle window, const char* text, int32_t length, bool rtf);

// List boxes (combo false) and combo boxes (true).
void list_add(WindowHandle window, bool combo, const char* text);
void list_clear(WindowHandle window, bool combo);
int32_t list_selection(WindowHandle window, bool combo); // -1 none
void list_select(WindowHandle window, bool combo, int32_t index);
int32_t list_find_exact(WindowHandle window, bool combo, const char* text); // -1 none
int32_t list_item_text(WindowHandle window, bool combo, int32_t index, char* out, int32_t capacity);

// Progress bars (track false) and track bars (true): range, page, ticks, position.
void range_setup(WindowHandle window, bool track, int32_t low, int32_t high);
int32_t range_position(WindowHandle window, bool track);
void set_range_position(WindowHandle window, bool track, int32_t position);

// Scroll bar controls: range 0 .. 10000, page and thumb position.
void set_scroll_bar(WindowHandle window, int32_t page, int32_t position);
void scroll_bar_info(WindowHandle window, int32_t& page, int32_t& position);

// List views in report mode: columns, the item count, the selected row.
void table_add_column(WindowHandle window, int32_t column, const char* title, int32_t width, int32_t align);
int32_t table_column_width(WindowHandle window, int32_t column);
void set_table_column_width(WindowHandle window, int32_t column, int32_t width);
void set_table_rows(WindowHandle window, int32_t rows);
int32_t table_row_count(WindowHandle window);
void table_select_row(WindowHandle window, int32_t row, bool scroll); // -1 deselects all
int32_t table_selected_row(WindowHandle window);
void table_redraw_rows(WindowHandle window);

// A control's colours in its device context (for the colour messages).
void set_dc_colors(void* dc, uint32_t text, uint32_t back);
// Drawing an own-drawn cell, a grid line and a picture box (palette-index pixels, bottom row first).
void fill_rect(void* dc, const WindowRect& rect, uint32_t color);
void draw_cell_text(void* dc, const WindowRect& rect, const char* text, int32_t align, uint32_t color,
                    void* font);
// pixels: rows padded to 4 bytes; palette: 256 entries of blue, green, red, reserved.
void draw_indexed_pixels(void* dc, const WindowRect& rect, const uint8_t* pixels, int32_t width,
                         int32_t height, const uint8_t* palette);

// The find dialog of an edit (search text up to 128 characters, whole word and match case remembered)
// and finding the next occurrence after the selection.
void open_find_dialog(WindowHandle owner, WindowHandle edit);
void find_next(WindowHandle edit);
// The find dialog's own message to its owner (handled: true), and the dialog's keyboard handling of a
// queued message (true: taken).
bool find_dialog_notice(uint32_t message, intptr_t lparam);
bool find_dialog_dispatch(const WindowMessage& message);

} // namespace platform

} // namespace kuvix
