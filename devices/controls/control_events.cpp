// What the user does to the controls: notifications become clicked flags and values, the keyboard is
// filtered in program windows, and own-drawn tables and picture boxes are drawn.
#include "devices/controls/control_styles.h"
#include "devices/controls/controls.h"
#include "devices/controls/keyboard.h"
#include "devices/controls/table_cells.h"
#include "executor/main_window.h"

namespace kuvix {

namespace {

// Virtual-key codes of the keys that open a window's menu on Windows, used by the message filter
// at the end.
constexpr uint32_t KEY_MENU = 18, KEY_F10 = 121;

// Turns the platform's scroll code into an action. Codes 4 and 5 both become THUMB, and any code
// outside 0 to 7 becomes OTHER.
ScrollAction scroll_action_of(int32_t code) {
    switch (code) {
    case 0: return ScrollAction::LINE_UP;
    case 1: return ScrollAction::LINE_DOWN;
    case 2: return ScrollAction::PAGE_UP;
    case 3: return ScrollAction::PAGE_DOWN;
    case 4:
    case 5: return ScrollAction::THUMB;
    case 6: return ScrollAction::TOP;
    case 7: return ScrollAction::BOTTOM;
    default: return ScrollAction::OTHER;
    }
}

// Flags both the control and its window, so a program can ask either. The control number must be
// valid, as it indexes the entries directly; the window may be missing.
void set_clicked(int32_t n, int32_t window) {
    g_windows.entries[n].clicked = true;
    if (WindowEntry* w = window_entry(window)) w->clicked = true;
}

// Handles a click on a control. text_valid is cleared first, so that happens even for a radio
// click that is not counted.
void on_clicked(int32_t n) {
    WindowEntry& e = g_windows.entries[n];
    e.text_valid = false;
    // The kind test is a numeric range, so any kind numbered between these two is treated as a
    // button with a state.
    if (e.kind >= KIND_BUTTON_ICON && e.kind <= KIND_RADIO_GROUP && e.handle != nullptr) {
        int32_t state = platform::button_state(e.handle);
        // The old state has to be saved before the next line overwrites it, since the radio test
        // needs both. State 1 gives checked, 2 gives indeterminate, and any other value clears
        // both flags.
        bool was_checked = e.checked;
        e.checked = state == 1;
        e.indeterminate = state == 2;
        // A radio button counts only when the click checked it.
        if (is_radio_kind(e.kind) && (was_checked || !e.checked)) return;
        if (is_radio_kind(e.kind)) {
            // The platform unchecked the rest of the group.
            for_each_control(e.owner, [](int32_t c) {
                // Without this refresh a sibling would keep its old checked flag, and the next
                // click on it would be dropped as already checked.
                WindowEntry& o = g_windows.entries[c];
                if (is_radio_kind(o.kind) && o.handle != nullptr)
                    o.checked = platform::button_state(o.handle) == 1;
            });
        }
    }
    set_clicked(n, e.owner);
}

// A trackbar move only sets the clicked flags. A scroll bar's position is worked out first, and
// nothing is flagged when scroll_user_action returns false.
void on_scrolled(int32_t n, const ControlNotice& notice) {
    WindowEntry& e = g_windows.entries[n];
    if (e.kind == KIND_TRACKBAR_H || e.kind == KIND_TRACKBAR_V) {
        set_clicked(n, g_windows.sel.current_window);
        return;
    }
    if (!is_scroll_bar_kind(e.kind)) return;
    if (!scroll_user_action(e, scroll_action_of(notice.scroll_action), notice.thumb)) return;
    // A Windows scroll bar does not keep its new thumb position by itself, so the result is
    // written back to it.
    if (e.handle != nullptr)
        platform::set_scroll_bar(e.handle, 10000 - e.scroll_largest, scroll_raw_position(e));
    set_clicked(n, g_windows.sel.current_window);
}

// The kind is tested before e.table is used, and rows outside 0 to rows - 1 are ignored.
void on_row_selected(int32_t n, int32_t row) {
    WindowEntry& e = g_windows.entries[n];
    if (e.kind != KIND_TABLE || row < 0 || row >= e.table->rows) return;
    TableCells& t = *e.table;
    t.selected_row = row;
    // The current cell follows the selection only while its column exists: with 3 columns, 0 to 2
    // move the row, while -1 or 3 leave it alone.
    if (t.current_column >= 0 && t.current_column < table_column_count(t)) t.current_row = row;
    e.text_valid = false;
    set_clicked(n, e.owner);
}

// Returns true for any window kind, even one that stays open: a window that is not closable only
// records the request for the program to read.
bool on_close(int32_t n) {
    WindowEntry& e = g_windows.entries[n];
    if (!is_window_kind(e.kind)) return false;
    if (e.closable)
        close_entry(n);
    else
        g_windows.sel.close_request = true;
    return true;
}

void draw_table_row(WindowEntry& e, const DrawRequest& d) {
    const TableCells& t = *e.table;
    const MainWindowState& m = g_main_window;
    // The second test keeps a negative row from matching a negative selected_row.
    bool selected = d.row == t.selected_row && d.row >= 0;
    uint32_t back = selected ? (d.focused ? m.highlight_color : m.button_face_color) : e.back_color;
    uint32_t text = selected && d.focused ? m.highlight_text_color : e.text_color;
    platform::fill_rect(d.dc, d.rect, back);
    int32_t left = d.rect.left;
    for (int32_t c = 0; c < table_column_count(t); ++c) {
        int32_t right = left + t.columns[c].width;
        // The last pixel column and row are left out of the text cell for the grid. A column 100
        // wide starting at 0 has text in 0 to 99 and its line in 99 to 100.
        WindowRect cell{left, d.rect.top, right - 1, d.rect.bottom - 1};
        platform::draw_cell_text(d.dc, cell, table_cell(t, d.row, c).chars(), t.columns[c].align, text,
                                 e.font_handle);
        platform::fill_rect(d.dc, {right - 1, d.rect.top, right, d.rect.bottom}, 0x808080); // grid
        left = right;
    }
    // After the loop, left is the right edge of the last column, so the bottom line ends there and
    // not at the edge of the control.
    platform::fill_rect(d.dc, {d.rect.left, d.rect.bottom - 1, left, d.rect.bottom}, 0x808080);
}

bool on_draw(intptr_t lparam, uintptr_t wparam) {
    DrawRequest d;
    if (!platform::decode_draw_request(wparam, lparam, d)) return false;
    WindowEntry* e = window_entry(d.id);
    if (e == nullptr) return false;
    if (e->kind == KIND_TABLE) {
        draw_table_row(*e, d);
        return true;
    }
    if (e->kind == KIND_PICTURE_BOX) {
        draw_picture_box(*e, d.dc, d.rect);
        return true;
    }
    return false;
}

// The colours of a control: its text colour and background brush for the device context.
bool on_control_color(const WindowMessage& m, intptr_t* result) {
    int32_t n = entry_of_handle(reinterpret_cast<WindowHandle>(m.lparam));
    WindowEntry* e = window_entry(n);
    if (e == nullptr || n == 0) return false;
    // The brush is made on first use and kept in the entry, because Windows does not delete a
    // brush returned for this message; a new one each time would pile up.
    if (e->back_brush == nullptr) e->back_brush = platform::create_brush(e->back_color);
    platform::set_dc_colors(reinterpret_cast<void*>(m.wparam), e->text_color, e->back_color);
    *result = reinterpret_cast<intptr_t>(e->back_brush);
    return true;
}

// Carries out what keyboard_decision chose. PRESS and SELECT move the focus before clicking, and
// ESCAPE flags the target alone, without its window.
void apply_key(const KeyDecision& d) {
    WindowEntry* target = window_entry(d.target);
    if (target == nullptr) return;
    switch (d.action) {
    case KeyAction::FOCUS: focus_entry(d.target); break;
    case KeyAction::PRESS:
    case KeyAction::SELECT:
        focus_entry(d.target);
        if (target->handle != nullptr) platform::click_button(target->handle);
        break;
    case KeyAction::ESCAPE: target->clicked = true; break;
    case KeyAction::FIND_DIALOG:
        if (target->handle != nullptr)
            platform::open_find_dialog(g_windows.entries[target->owner].handle, target->handle);
        break;
    case KeyAction::FIND_NEXT:
        if (target->handle != nullptr) platform::find_next(target->handle);
        break;
    default: break;
    }
}

} // namespace

// Returns true when the message is dealt with, and then *result holds the answer for Windows.
// False leaves the message to others.
bool controls_window_message(const WindowMessage& m, intptr_t* result) {
    if (platform::find_dialog_notice(m.message, m.lparam)) {
        *result = 0;
        return true;
    }
    if (m.message == MSG_CLOSE) {
        int32_t n = entry_of_handle(m.window);
        // Unknown windows and entry 0 are not closed here.
        if (n <= 0 || !on_close(n)) return false;
        *result = 0;
        return true;
    }
    if (m.message == MSG_DRAWITEM) {
        if (!on_draw(m.lparam, m.wparam)) return false;
        *result = 1;
        return true;
    }
    if (m.message >= MSG_CTLCOLOR_FIRST && m.message <= MSG_CTLCOLOR_LAST) return on_control_color(m, result);
    if (m.message != MSG_COMMAND && m.message != MSG_NOTIFY && m.message != MSG_HSCROLL &&
        m.message != MSG_VSCROLL)
        return false;
    ControlNotice notice = platform::decode_control_notice(m.message, m.wparam, m.lparam);
    if (notice.event == ControlEvent::NONE) return false;
    WindowEntry* e = window_entry(notice.id);
    // The id alone is not enough: the handle must match as well, so a notice from some other
    // window with the same id is not taken for this entry.
    if (e == nullptr || notice.id == 0 || e->handle != notice.control) return false;
    // Focus is recorded before the muted test, so it is tracked during the program's own changes
    // too, and the message still goes on.
    if (notice.event == ControlEvent::FOCUSED) {
        g_windows.sel.focus = notice.id;
        return false;
    }
    if (g_windows.sel.muted > 0) return false; // the program's own change
    switch (notice.event) {
    case ControlEvent::CLICKED: on_clicked(notice.id); break;
    case ControlEvent::SCROLLED: on_scrolled(notice.id, notice); break;
    case ControlEvent::ROW_SELECTED: on_row_selected(notice.id, notice.row); break;
    default: break;
    }
    *result = 0;
    return true;
}

// Sees messages before they are dispatched; returning true swallows them.
bool controls_filter_message(const WindowMessage& m) {
    sync_tables(); // before anything draws a table
    if (platform::find_dialog_dispatch(m)) return true;
    if (m.message == MSG_SYSKEYDOWN || m.message == MSG_SYSKEYUP) {
        // With the playfield kept, system keys do not open the main window's menu.
        return g_windows.sel.playfield_with_controls && g_windows.sel.controls_mode &&
               (m.wparam == KEY_MENU || m.wparam == KEY_F10);
    }
    // Key codes outside 9 to 114 pass untouched, so handling another key in keyboard_decision may
    // need these bounds widened.
    if (m.message != MSG_KEYDOWN || m.wparam < 9 || m.wparam > 114) return false;
    if (!window_has_controls(g_windows.sel.current_window)) return false;
    int32_t focused = entry_of_handle(platform::focused_window());
    // When the system focus is on none of the entries, the last focus recorded from a notice is
    // used.
    if (focused < 0) focused = g_windows.sel.focus;
    KeyDecision d = keyboard_decision(static_cast<int32_t>(m.wparam), platform::shift_down(),
                                      platform::control_down(), focused);
    if (d.action == KeyAction::PASS) return false;
    apply_key(d);
    return true;
}

} // namespace kuvix
