// Creating and closing entries, the selectors, geometry and states.
#include "devices/controls/controls.h"

#include <cmath>

#include "devices/controls/control_styles.h"
#include "devices/controls/program_windows.h"
#include "devices/controls/table_cells.h"
#include "executor/main_window.h"
#include "executor/runtime_state.h"
#include "executor/subsystem.h"
#include "foundation/integers.h"

namespace kuvix {

namespace {

// Must run after each change of sel.current_window. The main window and a missing entry both give
// null, so a non-null handle always belongs to a window other than entry 0.
void update_current_program_window() {
    int32_t w = g_windows.sel.current_window;
    const WindowEntry* e = window_entry(w);
    g_current_program_window = w > 0 && e != nullptr ? e->handle : nullptr;
}

void set_controls_mode(bool on) {
    // Returning when nothing changes keeps each further control from marking the whole display
    // dirty.
    if (g_windows.sel.controls_mode == on) return;
    g_windows.sel.controls_mode = on;
    // sel.controls_mode records that the main window has controls; the global flag stays off as
    // well while the playfield is shown along with them.
    g_controls_mode = on && !g_windows.sel.playfield_with_controls;
    subsystems_display(DisplayEvent::MARK_ALL_DIRTY);
}

void read_client_size(WindowEntry& e) {
    if (e.handle == nullptr) return;
    WindowRect c = platform::client_rect(e.handle);
    e.client_width = c.right - c.left;
    e.client_height = c.bottom - c.top;
}

// Called for windows only, whose x and y are therefore screen coordinates. A control's x and y are
// relative to its owner's client area.
void read_window_rect(WindowEntry& e) {
    if (e.handle == nullptr) return;
    WindowRect r = platform::window_rect(e.handle);
    e.x = r.left;
    e.y = r.top;
    e.width = r.right - r.left;
    e.height = r.bottom - r.top;
    read_client_size(e);
}

// Moves the window to the geometry in the entry. For a window the client size is then read back,
// because the system decides how much of the frame is left for it.
void place_entry(WindowEntry& e) {
    if (e.handle == nullptr) return;
    platform::place_window(e.handle, {e.x, e.y, e.x + e.width, e.y + e.height}, ZOrder::KEEP);
    if (is_window_kind(e.kind)) read_client_size(e);
}

void table_setup(WindowEntry& e) {
    TableCells& t = *e.table;
    // The columns must exist before the rows are announced, as the cells are shown through them.
    // The first column is added left-aligned and the others centred.
    for (int32_t c = 0; c < table_column_count(t); ++c)
        platform::table_add_column(e.handle, c, t.columns[c].title.chars(), t.columns[c].width,
                                   c == 0 ? ALIGN_LEFT : ALIGN_CENTRE);
    platform::set_table_rows(e.handle, t.rows);
}

// Settings that cannot be given as styles at creation. It expects e.handle to be valid, which
// create_control checks before calling.
void kind_setup(WindowEntry& e) {
    WindowHandle h = e.handle;
    switch (e.kind) {
    // Lifts the system's much smaller default limit on what can be typed.
    case KIND_EDIT: platform::edit_set_limit(h, 0x7FFFFFFE); break;
    case KIND_RICHEDIT: platform::rich_edit_setup(h, false); break;
    case KIND_RICHEDIT_NOWRAP: platform::rich_edit_setup(h, true); break;
    case KIND_PROGRESS: platform::range_setup(h, false, 0, 100); break;
    case KIND_TRACKBAR_H: platform::range_setup(h, true, 0, 100); break;
    case KIND_TRACKBAR_V:
        platform::range_setup(h, true, 0, 100);
        // Position 100 is the bottom end, which entry_value mirrors to 0, so a vertical trackbar
        // starts at the same value as a horizontal one.
        platform::set_range_position(h, true, 100);
        break;
    case KIND_SCROLLBAR_H:
    case KIND_SCROLLBAR_V: platform::set_scroll_bar(h, 1000, 0); break;
    case KIND_TABLE: table_setup(e); break;
    default: break;
    }
}

// The radio group around control c: from its group start (a kind with a tab stop, or the window)
// through the kind-8 buttons that follow it.
template <class Fn> void for_each_in_group(int32_t c, Fn fn) {
    // The controls form a ring through their owner. Going back from c stops at the first control
    // that is not KIND_RADIO, or at the first control of the window. For the ring window, group A,
    // radio B, radio C, starting at C goes back to B and then A.
    int32_t start = c;
    while (g_windows.entries[start].kind == KIND_RADIO) {
        int32_t prev = g_windows.entries[start].prev;
        if (is_window_kind(g_windows.entries[prev].kind) && prev == g_windows.entries[c].owner) break;
        start = prev;
    }
    int32_t owner = g_windows.entries[c].owner;
    int32_t i = start;
    // The start is visited before the kind is tested, because it is usually not a KIND_RADIO
    // itself. It may even be an unrelated control that happens to stand before the buttons, so fn
    // has to check what it is given.
    do {
        fn(i);
        i = g_windows.entries[i].next;
    } while (i != owner && g_windows.entries[i].kind == KIND_RADIO);
}

void set_button(WindowEntry& e) {
    // The system's button states are 0 for clear, 1 for checked and 2 for indeterminate; checked
    // takes precedence.
    if (e.handle != nullptr) platform::set_button_state(e.handle, e.checked ? 1 : e.indeterminate ? 2 : 0);
}

// Checking a radio button clears the others in its group. Clearing one does not check another, so
// a group can be left with none checked.
void set_checked(int32_t n, bool on) {
    WindowEntry& e = g_windows.entries[n];
    e.checked = on;
    if (on) e.indeterminate = false;
    set_button(e);
    if (!on || !is_radio_kind(e.kind)) return;
    for_each_in_group(n, [n](int32_t other) {
        WindowEntry& o = g_windows.entries[other];
        // The kind test skips a group start that is not a radio button, and the checked test
        // avoids needless calls to the window.
        if (other == n || !is_radio_kind(o.kind) || !o.checked) return;
        o.checked = false;
        set_button(o);
    });
}

void apply_edge_style(WindowEntry& e) {
    if (e.handle == nullptr) return;
    if (is_window_kind(e.kind)) {
        bool main = &e == &g_windows.entries[0];
        EdgeStyle s = window_edge_style(e.frame, e.caption, e.sizeable, e.kind == KIND_WINDOW || main, main);
        // A window's styles are replaced as a whole, so the bits that describe its present state
        // are carried over. Without this a visible window would lose WS_VISIBLE, and one blocked
        // by a modal window its WS_DISABLED.
        uint32_t keep = platform::window_style(e.handle) & (WS_VISIBLE | WS_DISABLED | STYLE_POPUP);
        platform::set_window_styles(e.handle, s.style | keep, s.ex_style | (e.topmost ? WS_EX_TOPMOST : 0));
        // A different frame leaves a different client area, which the placing of controls depends
        // on.
        read_client_size(e);
        return;
    }
    constexpr uint32_t EX_EDGES = WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME;
    EdgeStyle s = control_edge_style(e.frame, e.caption, e.sizeable);
    // For a control only the edge bits are exchanged; the rest, which came from its kind and
    // creation, must stay.
    uint32_t style = (platform::window_style(e.handle) & ~WS_BORDER) | s.style;
    uint32_t ex = (platform::window_ex_style(e.handle) & ~EX_EDGES) | s.ex_style;
    platform::set_window_styles(e.handle, style, ex);
}

// The window the maximise and minimise elements act on: the current entry if it is a window.
WindowEntry* current_window_entry() {
    WindowEntry* e = current_entry();
    if (e != nullptr && is_window_kind(e->kind)) return e;
    return nullptr;
}

} // namespace

int32_t entry_of_handle(WindowHandle window) {
    // Entries whose window could not be created hold a null handle, so searching for null would
    // find one of those.
    if (window == nullptr) return -1;
    for (size_t i = 0; i < g_windows.entries.size(); ++i)
        if (g_windows.entries[i].in_use && g_windows.entries[i].handle == window)
            return static_cast<int32_t>(i);
    return -1;
}

// Entry 0 stands for the main window. The table is reset first, as the reference taken next points
// into it.
void controls_start() {
    window_table_reset(g_main_window.handle);
    WindowEntry& main = g_windows.entries[0];
    read_window_rect(main);
    main.text_color = g_main_window.button_text_color;
    main.back_color = g_main_window.button_face_color;
    g_controls_mode = false;
    g_current_program_window = nullptr;
}

void main_window_moved() {
    // The table may still be empty when the main window moves, before controls_start has filled
    // it.
    if (!g_windows.entries.empty()) read_window_rect(g_windows.entries[0]);
}

void controls_shutdown() {
    ProgramChange change;
    // Closing a window also closes what it owns, so later numbers in this loop may already be
    // free; close_entry ignores those. It also refuses entry 0, whose brush is deleted below.
    for (int32_t n = static_cast<int32_t>(g_windows.entries.size()) - 1; n > 0; --n) close_entry(n);
    if (!g_windows.entries.empty() && g_windows.entries[0].back_brush != nullptr) {
        platform::delete_brush(g_windows.entries[0].back_brush);
        g_windows.entries[0].back_brush = nullptr;
    }
    g_controls_mode = false;
    g_current_program_window = nullptr;
}

// Creates a control in the current window, centred, and makes it the current entry. The entry
// exists and its number is returned even if the system window could not be created, so other code
// has to test the handle.
int32_t create_control(int32_t kind, uint32_t extra_style, const TextString& titles) {
    ProgramChange change;
    int32_t w = g_windows.sel.current_window;
    if (window_entry(w) == nullptr) w = g_windows.sel.current_window = 0;
    // The centring below needs the main window's present client size, so it is read afresh.
    if (w == 0) read_client_size(g_windows.entries[0]);
    int32_t n = window_take_entry();
    window_link_control(w, n);
    // References into the table are taken only after the new entry exists, since adding one can
    // move the table's elements.
    WindowEntry& e = g_windows.entries[n];
    const WindowEntry& owner = g_windows.entries[w];
    const KindRow& row = KIND_ROWS[kind];
    e.kind = static_cast<uint8_t>(kind);
    e.width = row.width;
    e.height = row.height;
    e.text_color = row.window_colors ? g_main_window.window_text_color : g_main_window.button_text_color;
    e.back_color = row.window_colors ? g_main_window.window_color : g_main_window.button_face_color;
    // Centres the control: in a client area 640 wide, a width of 100 gives x = 270.
    e.x = (owner.client_width - e.width) / 2;
    e.y = (owner.client_height - e.height) / 2;
    e.tab_stop = row.tab_stop;
    e.closable = false;
    // The table's contents must exist before the window does: the header decides a style bit
    // below, and table_setup takes its columns from here.
    if (kind == KIND_TABLE) e.table = table_create(titles);
    if (w == 0) set_controls_mode(true);

    // The window classes used by these kinds have to be registered before a window of that class
    // can be created.
    if (kind == KIND_RICHEDIT || kind == KIND_RICHEDIT_NOWRAP) platform::load_rich_edit();
    if (kind >= KIND_PROGRESS && kind <= KIND_TABLE) platform::init_common_controls();
    uint32_t style = row.style | WS_CHILD | extra_style;
    if (kind == KIND_TABLE) style |= e.table->header ? LVS_NOSORTHEADER : LVS_NOCOLUMNHEADER;
    e.handle = platform::create_control(row.class_name, style, row.ex_style,
                                        {e.x, e.y, e.x + e.width, e.y + e.height}, owner.handle, n);
    if (e.handle != nullptr) {
        kind_setup(e);
        apply_entry_font(e);
    }
    // While the window itself holds the focus, it passes to the first control able to take it,
    // which need not be the new one.
    if (g_windows.sel.focus == w) {
        int32_t first = first_focusable(w);
        if (first >= 0) focus_entry(first);
    }
    g_windows.sel.current = n;
    return n;
}

int32_t create_window(int32_t kind) {
    ProgramChange change;
    int32_t w = g_windows.sel.current_window;
    if (window_entry(w) == nullptr) w = 0;
    WindowRect r = platform::window_rect(g_windows.entries[w].handle);
    int32_t width = r.right - r.left, height = r.bottom - r.top;
    // With the offset of 16 below, this insets the new window by 16 pixels on every side: an owner
    // from 100 to 740 gives 116 to 724. An owner less than 64 wide or high is only offset in that
    // direction, which keeps the size from getting too small.
    if (width >= 64) width -= 32;
    if (height >= 64) height -= 32;
    WindowRect rect{r.left + 16, r.top + 16, r.left + 16 + width, r.top + 16 + height};

    int32_t n = window_take_entry();
    WindowEntry& e = g_windows.entries[n];
    const KindRow& row = KIND_ROWS[kind];
    e.kind = static_cast<uint8_t>(kind);
    e.owner = w;
    e.closable = true;
    e.frame = e.caption = true;
    e.text_color = g_main_window.button_text_color;
    e.back_color = g_main_window.button_face_color;
    e.handle = platform::create_window(row.ex_style, WINDOW_CLASS_NAME, "", row.style, rect,
                                       g_windows.entries[w].handle);
    if (e.handle != nullptr) {
        platform::set_window_data(e.handle, n);
        // The system may have adjusted the requested rectangle, so the real one is read back.
        read_window_rect(e);
    }
    // Modal: the owner takes no input while the new window exists.
    if (g_windows.entries[w].handle != nullptr) platform::enable_window(g_windows.entries[w].handle, false);
    g_windows.sel.current = n;
    g_windows.sel.current_window = n;
    g_windows.sel.focus = n;
    g_windows.sel.close_request = false;
    update_current_program_window();
    return n;
}

// Closes an entry and, for a window, everything it owns by calling itself. Free numbers and the
// main window, entry 0, are ignored.
void close_entry(int32_t n) {
    if (n <= 0 || window_entry(n) == nullptr) return;
    ProgramChange change;
    WindowEntry* e = &g_windows.entries[n];
    int32_t owner = e->owner;
    if (!is_window_kind(e->kind)) {
        bool had_focus = g_windows.sel.focus == n;
        // The neighbour is noted now because unlinking and freeing the entry destroys the link.
        int32_t next = e->next;
        if (e->handle != nullptr) platform::destroy_window(e->handle);
        if (e->font_handle != nullptr) font_release(e->font_handle);
        if (e->back_brush != nullptr) platform::delete_brush(e->back_brush);
        // Unlinking uses the entry's own links, so it comes before the entry is freed.
        window_unlink_control(n);
        window_free_entry(n);
        // The focus moves to the following control. After the last one the ring leads back to the
        // owner, which then takes it.
        if (had_focus) focus_entry(next != owner && window_entry(next) != nullptr ? next : owner);
        if (owner == 0 && !window_has_controls(0)) set_controls_mode(false);
    } else {
        // What the window owns goes first, last first: its windows, then its controls.
        for (int32_t i = static_cast<int32_t>(g_windows.entries.size()) - 1; i > 0; --i) {
            // Looked up again on each pass, since closing one window may already have freed others
            // further down.
            const WindowEntry* other = window_entry(i);
            if (other != nullptr && i != n && is_window_kind(other->kind) && other->owner == n)
                close_entry(i);
        }
        while (window_has_controls(n)) close_entry(g_windows.entries[n].prev);
        e = &g_windows.entries[n];
        WindowEntry* o = window_entry(owner);
        // The owner is enabled before this window is destroyed. If it were still disabled, the
        // system could not activate it and would bring some other window to the front.
        if (o != nullptr && o->handle != nullptr) platform::enable_window(o->handle, true);
        if (e->handle != nullptr) platform::destroy_window(e->handle);
        if (e->back_brush != nullptr) platform::delete_brush(e->back_brush);
        window_free_entry(n);
        if (o != nullptr) {
            g_windows.sel.current_window = owner;
            g_windows.sel.focus = owner;
            if (o->handle != nullptr) platform::set_focus(o->handle);
        }
    }
    // Whatever was closed, the focus must not stay on a freed entry; the main window is the
    // fallback.
    if (g_windows.entries.size() == 1 || window_entry(g_windows.sel.focus) == nullptr)
        g_windows.sel.focus = 0;
    bool only_main = true;
    for (size_t i = 1; i < g_windows.entries.size() && only_main; ++i)
        only_main = !g_windows.entries[i].in_use;
    if (only_main) g_windows.sel.focus = 0;
    update_current_program_window();
}

void select_entry(int32_t n) {
    g_windows.sel.current = window_entry(n) != nullptr ? n : -1;
}

void set_escape_entry(int32_t n) {
    g_windows.sel.escape = window_entry(n) != nullptr ? n : -1;
}

void focus_entry(int32_t n) {
    WindowEntry* e = window_entry(n);
    if (e == nullptr) return;
    g_windows.sel.focus = n;
    if (e->handle != nullptr) {
        ProgramChange change;
        platform::set_focus(e->handle);
    }
}

// A disabled edit still counts, because set_entry_state makes it read-only instead of disabling
// its window, so its text can be reached and copied.
bool focusable(int32_t c) {
    const WindowEntry* e = window_entry(c);
    if (e == nullptr || is_window_kind(e->kind) || !e->tab_stop || !e->visible) return false;
    return !e->disabled || is_edit_kind(e->kind);
}

int32_t first_focusable(int32_t w) {
    int32_t found = -1;
    for_each_control(w, [&found](int32_t c) {
        // The walk has no early stop, so the test on found keeps the first match.
        if (found < 0 && focusable(c)) found = c;
    });
    return found;
}

// Y is measured upwards from the bottom of the owner's client area to the entry's lower edge. With
// a client height of 480, y = 100 and height 50, that is 330 pixels. With no current entry the
// sizes are those of the screen.
double entry_geometry(Geometry which) {
    const WindowEntry* e = current_entry();
    const ScreenMetrics& s = g_runtime.screen;
    if (e == nullptr) {
        switch (which) {
        case Geometry::W: return pixels_to_units(s.screen_width);
        case Geometry::H: return pixels_to_units(s.screen_height);
        case Geometry::INNER_W: return pixels_to_units(s.fullscreen_width);
        case Geometry::INNER_H: return pixels_to_units(s.fullscreen_height);
        default: return 0;
        }
    }
    switch (which) {
    case Geometry::X: return pixels_to_units(e->x);
    case Geometry::Y: return pixels_to_units(owner_client_height(*e) - e->height - e->y);
    case Geometry::W: return pixels_to_units(e->width);
    case Geometry::H: return pixels_to_units(e->height);
    case Geometry::INNER_W: return pixels_to_units(is_window_kind(e->kind) ? e->client_width : e->width);
    case Geometry::INNER_H: return pixels_to_units(is_window_kind(e->kind) ? e->client_height : e->height);
    }
    return 0;
}

void set_entry_geometry(Geometry which, double value) {
    WindowEntry* e = current_entry();
    if (e == nullptr) return;
    int32_t pixels = units_to_window_pixels(value);
    // The lower edge is noted before the height changes, because a new height must move the top.
    // With y = 100 and height 50 it is 150, and a height of 80 then gives y = 70.
    int64_t bottom = static_cast<int64_t>(e->y) + e->height;
    // Limits a value to about 2^30 either way, so that y + height in place_entry still fits in 32
    // bits.
    auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(v < -1073741824 ? -1073741824 : v > 1073741823 ? 1073741823 : v);
    };
    switch (which) {
    case Geometry::X: e->x = pixels; break;
    case Geometry::Y:
        e->y = clamp32(static_cast<int64_t>(owner_client_height(*e)) - e->height - pixels);
        break;
    case Geometry::W:
    case Geometry::INNER_W: {
        // Outer and inner size change by the same amount, which keeps the frame's share. For a
        // window 200 wide with 184 inside, an inner width of 300 adds 116 to both and makes the
        // outer width 316.
        int32_t& size = which == Geometry::W ? e->width : e->client_width;
        int64_t delta = static_cast<int64_t>(pixels) - size;
        e->width = clamp32(e->width + delta);
        e->client_width = clamp32(e->client_width + delta);
        break;
    }
    case Geometry::H:
    case Geometry::INNER_H: {
        int32_t& size = which == Geometry::H ? e->height : e->client_height;
        int64_t delta = static_cast<int64_t>(pixels) - size;
        e->height = clamp32(e->height + delta);
        e->client_height = clamp32(e->client_height + delta);
        e->y = clamp32(bottom - e->height); // the bottom edge stays
        break;
    }
    }
    if (e->width < 0) e->width = 0;
    if (e->height < 0) e->height = 0;
    ProgramChange change;
    place_entry(*e);
}

bool mouse_over_entry(int32_t n) {
    const WindowEntry* e = window_entry(n);
    if (e == nullptr) return false;
    const WindowEntry* owner = window_entry(e->owner);
    int32_t px = 0, py = 0;
    // The cursor is read in the same coordinates as the entry's x and y: the screen for a window,
    // the owner's client area for a control.
    WindowHandle space = is_window_kind(e->kind) || owner == nullptr ? nullptr : owner->handle;
    if (!platform::cursor_position(space, px, py)) return false;
    // The cursor's pixel by its centre, in icon units from the bottom, against the entry's rectangle.
    double x = (px + 0.5) / 32.0, y = (owner_client_height(*e) - py - 0.5) / 32.0;
    double left = pixels_to_units(e->x);
    double bottom = pixels_to_units(owner_client_height(*e) - e->height - e->y);
    // The left and bottom edges belong to the entry and the right and top edges do not, so the
    // cursor is never over two controls that merely touch.
    return x >= left && x < left + pixels_to_units(e->width) && y >= bottom &&
           y < bottom + pixels_to_units(e->height);
}

bool entry_state(State which) {
    WindowEntry* e = current_entry();
    if (e == nullptr) return false;
    switch (which) {
    case State::VISIBLE: return e->visible;
    case State::DISABLED: return e->disabled;
    case State::CHECKED: return e->checked;
    case State::INDETERMINATE: return e->indeterminate;
    case State::FRAME: return e->frame;
    case State::CAPTION: return e->caption;
    case State::SIZEABLE: return e->sizeable;
    case State::TOPMOST: return e->topmost;
    case State::MAXIMIZED:
        // Asked of the system each time, because the user can maximise a window without the
        // program's doing.
        return is_window_kind(e->kind) && e->handle != nullptr && platform::window_maximized(e->handle);
    case State::MINIMIZED: return e == &g_windows.entries[0] ? g_main_window.minimized : e->minimized;
    }
    return false;
}

void set_entry_state(State which, bool on) {
    WindowEntry* e = current_entry();
    // An unchanged state returns here. Maximised and minimised are compared further down, once the
    // entry is known to be a window with a handle.
    if (e == nullptr || (which != State::MAXIMIZED && which != State::MINIMIZED && entry_state(which) == on))
        return;
    ProgramChange change;
    WindowHandle h = e->handle;
    bool is_main = e == &g_windows.entries[0];
    switch (which) {
    case State::VISIBLE:
        if (is_main) return;
        e->visible = on;
        if (h != nullptr) platform::show_window(h, on ? ShowMode::SHOW : ShowMode::HIDE);
        // A control shown while its window holds the focus takes it.
        if (on && g_windows.sel.focus == e->owner &&
            focusable(static_cast<int32_t>(e - g_windows.entries.data())))
            focus_entry(static_cast<int32_t>(e - g_windows.entries.data()));
        break;
    case State::DISABLED:
        // Whether a window is enabled belongs to create_window and close_entry, which use it to
        // block a modal window's owner.
        if (is_window_kind(e->kind)) return;
        e->disabled = on;
        if (h == nullptr) break;
        // A read-only edit can still take the focus, which focusable relies on.
        if (is_edit_kind(e->kind))
            platform::edit_set_read_only(h, on);
        else
            platform::enable_window(h, !on);
        break;
    case State::CHECKED: {
        bool checkable = (e->kind >= KIND_BUTTON_ICON && e->kind <= KIND_RADIO_GROUP) ||
                         e->kind == KIND_ICON_BOX || e->kind == KIND_PICTURE_BOX;
        if (!checkable) return;
        set_checked(static_cast<int32_t>(e - g_windows.entries.data()), on);
        break;
    }
    case State::INDETERMINATE: {
        // Only these kinds accept the third state. Together with set_checked this keeps checked
        // and indeterminate from being on at the same time.
        bool three = e->kind == KIND_BUTTON_ICON || e->kind == KIND_BUTTON_TOGGLE ||
                     e->kind == KIND_CHECKBOX3 || e->kind == KIND_ICON_BOX || e->kind == KIND_PICTURE_BOX;
        if (!three) return;
        e->indeterminate = on;
        if (on) e->checked = false;
        set_button(*e);
        break;
    }
    case State::FRAME:
        e->frame = on;
        apply_edge_style(*e);
        break;
    case State::CAPTION:
        e->caption = on;
        apply_edge_style(*e);
        break;
    case State::SIZEABLE:
        e->sizeable = on;
        apply_edge_style(*e);
        break;
    case State::TOPMOST:
        if (!is_window_kind(e->kind)) return;
        e->topmost = on;
        // The window's own rectangle is passed back, so only its place in the stacking order
        // changes.
        if (h != nullptr)
            platform::place_window(h, platform::window_rect(h), on ? ZOrder::TOPMOST : ZOrder::NOT_TOPMOST);
        break;
    case State::MAXIMIZED:
    case State::MINIMIZED: {
        if (current_window_entry() == nullptr || h == nullptr || entry_state(which) == on) return;
        ShowMode mode = !on                         ? ShowMode::RESTORE
                        : which == State::MAXIMIZED ? ShowMode::MAXIMIZE
                                                    : ShowMode::MINIMIZE;
        platform::show_window(h, mode);
        // Also clears the mark when a minimised window is maximised or restored.
        e->minimized = on && which == State::MINIMIZED;
        // The system chose the new position and size, so they are read back for later geometry
        // calls.
        read_window_rect(*e);
        break;
    }
    }
}

// Reading a click uses it up, so a click is reported once, and several clicks before the read
// count as one.
bool take_click() {
    WindowEntry* e = current_entry();
    if (e == nullptr) return false;
    bool clicked = e->clicked;
    e->clicked = false;
    return clicked;
}

// A request can come from the controls' windows or from the main window. Both marks are cleared
// together, so two pending requests are answered as one.
bool take_close_request() {
    bool request = g_windows.sel.close_request || g_main_window.close_request;
    g_windows.sel.close_request = false;
    g_main_window.close_request = false;
    return request;
}

void set_closable(bool closable) {
    int32_t w = g_windows.sel.current_window;
    WindowEntry* e = window_entry(w);
    if (e != nullptr) e->closable = closable;
    // The main window has its own copy of the flag, which has to agree with entry 0.
    if (w == 0) g_main_window.closable = closable;
    // Requests made under the previous setting are dropped, so take_close_request reports only
    // later ones.
    g_windows.sel.close_request = false;
    g_main_window.close_request = false;
}

} // namespace kuvix
