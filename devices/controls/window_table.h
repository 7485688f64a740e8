// The window table: the main window (entry 0), the program's windows and their controls, with the
// selectors that say which entry the property elements act on, which window owns new controls, which
// entry has the focus and which one Esc clicks.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/handles.h"
#include "foundation/text.h"
#include "graphics/fonts.h"
#include "platform/window.h"

namespace kuvix {

enum ControlKind : uint8_t {
    KIND_WINDOW,
    KIND_WINDOW_PLAIN,
    KIND_BUTTON,
    KIND_BUTTON_DEFAULT,
    KIND_BUTTON_ICON,
    KIND_CHECKBOX,
    KIND_BUTTON_TOGGLE,
    KIND_CHECKBOX3,
    KIND_RADIO,
    KIND_RADIO_GROUP,
    KIND_EDIT,
    KIND_EDIT_MULTI,
    KIND_GROUP_BOX,
    KIND_LISTBOX,
    KIND_COMBO_SIMPLE,
    KIND_COMBO_LIST,
    KIND_COMBO_EDIT,
    KIND_LABEL,
    KIND_ICON_BOX,
    KIND_PICTURE_BOX,
    KIND_RICHEDIT,
    KIND_RICHEDIT_NOWRAP,
    KIND_PROGRESS,
    KIND_TRACKBAR_H,
    KIND_TRACKBAR_V,
    KIND_TABLE,
    KIND_SCROLLBAR_H,
    KIND_SCROLLBAR_V,
    KIND_COUNT,
};

// How a kind is made: its class, styles (WS_CHILD is added for controls) and default size.
struct KindRow {
    const char* class_name; // nullptr: the main window class
    uint32_t style;
    uint32_t ex_style;
    int16_t width, height;
    bool window_colors; // window text and background; otherwise button text and face
    bool tab_stop;
};
extern const KindRow KIND_ROWS[KIND_COUNT];

inline bool is_window_kind(int32_t kind) {
    return kind == KIND_WINDOW || kind == KIND_WINDOW_PLAIN;
}
inline bool is_edit_kind(int32_t kind) {
    return kind == KIND_EDIT || kind == KIND_EDIT_MULTI || kind == KIND_RICHEDIT ||
           kind == KIND_RICHEDIT_NOWRAP;
}
inline bool is_multiline_edit_kind(int32_t kind) {
    return kind == KIND_EDIT_MULTI || kind == KIND_RICHEDIT || kind == KIND_RICHEDIT_NOWRAP;
}
inline bool is_radio_kind(int32_t kind) {
    return kind == KIND_RADIO || kind == KIND_RADIO_GROUP;
}
inline bool is_push_button_kind(int32_t kind) {
    return kind == KIND_BUTTON || kind == KIND_BUTTON_DEFAULT || kind == KIND_BUTTON_ICON ||
           kind == KIND_BUTTON_TOGGLE;
}
inline bool is_scroll_bar_kind(int32_t kind) {
    return kind == KIND_SCROLLBAR_H || kind == KIND_SCROLLBAR_V;
}
inline bool is_list_kind(int32_t kind) {
    return kind >= KIND_LISTBOX && kind <= KIND_COMBO_EDIT;
}

struct TableCells;

struct WindowEntry {
    bool in_use = false;
    uint8_t kind = KIND_WINDOW;
    int32_t owner = -1;
    WindowHandle handle = nullptr;
    // Controls: the owning window's ring, in creation (and focus) order, through the window itself.
    // A window: next is its first control, prev its last (itself when it has none). Free entries chain
    // through next.
    int32_t next = -1, prev = -1;
    int32_t x = 0, y = 0, width = 0, height = 0; // y is the top edge, in the owner's client pixels
    int32_t client_width = 0, client_height = 0; // windows
    bool visible = false, disabled = false, clicked = false, checked = false, indeterminate = false;
    bool text_valid = false, tab_stop = false;
    bool closable = true, frame = false, caption = false, sizeable = false, topmost = false,
         minimized = false;
    FontChoice font;
    void* font_handle = nullptr;
    uint32_t text_color = 0, back_color = 0;
    void* back_brush = nullptr;
    IconHandle icon;
    PictureHandle picture;
    std::vector<uint8_t> picture_rows; // the picture's pixels with rows padded to 4 bytes, made when drawn
    TextString text;                   // the cached text, when text_valid
    TableCells* table = nullptr;
    // The table's rows, selection or cells changed since the platform control was last told; scroll:
    // bring the selected row into view then.
    bool table_dirty = false, table_scroll = false;
    double scroll_position = 0, scroll_page = 0.1; // scroll bars
    int32_t scroll_largest = 9000;
};

struct WindowSelectors {
    int32_t current = -1;       // the entry the property elements act on
    int32_t current_window = 0; // owns new controls; its controls take the keyboard
    int32_t focus = 0;
    int32_t escape = -1;
    bool close_request = false;
    bool controls_mode = false; // the main window owns at least one control
    bool playfield_with_controls = false;
    int32_t muted = 0;         // the program itself is changing controls: notifications set no flags
    bool tables_dirty = false; // some table waits for its platform control to catch up
};

struct WindowTable {
    std::vector<WindowEntry> entries;
    int32_t free_head = -1;
    WindowSelectors sel;
};

extern WindowTable g_windows;

// Entry 0 for the main window, everything else freed.
void window_table_reset(WindowHandle main_window);

// Entry n when it is in use, else nullptr.
WindowEntry* window_entry(int32_t n);
inline WindowEntry* current_entry() {
    return window_entry(g_windows.sel.current);
}

// Takes a free entry (the free list first) and returns its index; the entry is in use, all else cleared.
int32_t window_take_entry();
// Links control c at the end of window w's ring and makes w its owner.
void window_link_control(int32_t w, int32_t c);
// Unlinks control c from its owner's ring.
void window_unlink_control(int32_t c);
// Returns entry n to the free list, clearing every selector that names it.
void window_free_entry(int32_t n);

// Whether window w owns at least one control.
inline bool window_has_controls(int32_t w) {
    const WindowEntry* e = window_entry(w);
    return e != nullptr && e->next != w;
}

// Calls fn(c) for each control of window w, in ring order.
template <class Fn> void for_each_control(int32_t w, Fn fn) {
    const WindowEntry* e = window_entry(w);
    if (e == nullptr) return;
    for (int32_t c = e->next; c != w && c >= 0;) {
        int32_t next = g_windows.entries[c].next;
        fn(c);
        c = next;
    }
}

// Geometry in icon units: from pixels, and to pixels (rounded).
inline double pixels_to_units(int32_t pixels) {
    return pixels / 32.0;
}
int32_t units_to_window_pixels(double units);

// The owner's client height an entry's bottom-based y is measured from (the screen's for windows).
int32_t owner_client_height(const WindowEntry& e);

// Edge styles of a control from its three switches: WS_BORDER and the extended edge styles.
struct EdgeStyle {
    uint32_t style, ex_style;
};
EdgeStyle control_edge_style(bool frame, bool caption, bool sizeable);
// The styles of a window from its switches (the main window always gets a minimise box with a frame).
EdgeStyle window_edge_style(bool frame, bool caption, bool sizeable, bool closable_menu, bool main);

// Scroll bars: the raw position range is 0 .. largest with largest = 10000 - round(page x 10000).
enum class ScrollAction : uint8_t { LINE_UP, LINE_DOWN, PAGE_UP, PAGE_DOWN, THUMB, TOP, BOTTOM, OTHER };
// Sets the page (clamped to 0.0001 .. 1) and the largest raw position.
void scroll_set_page(WindowEntry& e, double page);
int32_t scroll_raw_position(const WindowEntry& e);
// A user's action: the new raw position; true when the position changed (it is then stored).
bool scroll_user_action(WindowEntry& e, ScrollAction action, int32_t thumb);

} // namespace kuvix
