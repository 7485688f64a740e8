// What the window-control elements do to the window table and the platform's controls: creating and
// closing entries, geometry, states, values and texts, and the user's notifications.
#pragma once
#include <cstdint>

#include "devices/controls/window_table.h"
#include "platform/controls.h"

namespace kuvix {

// While one lives, the notifications the program's own changes cause set no flags.
struct ProgramChange {
    ProgramChange() { ++g_windows.sel.muted; }
    ~ProgramChange() { --g_windows.sel.muted; }
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;
};

// The run's start: entry 0 is the main window, with its client size.
void controls_start();
// The main window moved or changed size: entry 0 reads its rectangle again.
void main_window_moved();
// The run's end: every entry but the main window closed, fonts released.
void controls_shutdown();

// A new control of this kind in the current window (extra_style: a label's alignment; titles: a
// table's column titles), or a new window owned by the current window. The new entry's index.
int32_t create_control(int32_t kind, uint32_t extra_style, const TextString& titles);
int32_t create_window(int32_t kind);
// Closes entry n (controls, windows with all they own); 0 and unused indices are ignored.
void close_entry(int32_t n);

// Selectors set by the program.
void select_entry(int32_t n);
void set_escape_entry(int32_t n);
void focus_entry(int32_t n);
// The first focusable control of window w, or -1.
int32_t first_focusable(int32_t w);
// Whether the keyboard may give control c the focus.
bool focusable(int32_t c);

// Geometry of the current entry in icon units (y from the bottom), and setting it.
enum class Geometry : uint8_t { X, Y, W, H, INNER_W, INNER_H };
double entry_geometry(Geometry which);
void set_entry_geometry(Geometry which, double value);
// Whether the mouse cursor lies over entry n.
bool mouse_over_entry(int32_t n);

// States of the current entry.
enum class State : uint8_t {
    VISIBLE,
    DISABLED,
    CHECKED,
    INDETERMINATE,
    FRAME,
    CAPTION,
    SIZEABLE,
    TOPMOST,
    MAXIMIZED,
    MINIMIZED
};
bool entry_state(State which);
void set_entry_state(State which, bool on);
// The clicked flag of the current entry, cleared by reading.
bool take_click();
// The close request since the last reading, cleared; setting sets closability and clears it.
bool take_close_request();
void set_closable(bool closable);

// Values and texts of the current entry.
double entry_value();
void set_entry_value(double value);
double entry_value2();
void set_entry_value2(double value);
TextString entry_text();
void set_entry_text(const TextString& text);
void list_add_item(const TextString& text);
void list_clear_items();
double table_column_width_units();
void set_table_column_width_units(double units);
double table_column_alignment();
void set_table_column_alignment(double value);

// Appearance of the current entry.
void apply_entry_font(WindowEntry& e);
void set_entry_colors(bool text, double color);
double entry_color(bool text);
void set_entry_icon(const IconHandle& icon);
void set_entry_picture(const PictureHandle& picture);
// Draws a picture box's picture stretched over rect with the program palette.
void draw_picture_box(WindowEntry& e, void* dc, const WindowRect& rect);

// A table's changes reach its platform control when the program next looks at the message queue, all
// at once: mark_table_dirty notes them, sync_tables hands them over.
void mark_table_dirty(WindowEntry& e, bool scroll);
void sync_tables();

// A notification from the window procedure; true when it was one of the controls'.
bool controls_window_message(const WindowMessage& message, intptr_t* result);

// The message pump's filter: the keyboard in program windows; true when the message was taken.
bool controls_filter_message(const WindowMessage& message);

// Entry of a platform window, -1 when it is none of the table's.
int32_t entry_of_handle(WindowHandle window);

} // namespace kuvix
