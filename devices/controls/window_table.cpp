/*
 * Stores windows and controls as entries named by index, and works out their styles and scroll
 * positions. Each window heads a circular list of its controls, linked through next and prev, and
 * freed entries form a second list through next alone. window_table_reset must come first, since
 * it makes entry 0, the main window. A control is then taken, linked and, at its end, unlinked
 * before it is freed. The style and scroll functions compute numbers and call no platform
 * function.
 */
#include "devices/controls/window_table.h"

#include <cmath>

#include "devices/controls/control_styles.h"
#include "devices/controls/table_cells.h"
#include "executor/runtime_state.h"
#include "foundation/integers.h"

namespace kuvix {

WindowTable g_windows;

namespace {

// The two styles go together, so a control that Tab can stop at also begins a group.
constexpr uint32_t TAB = WS_TABSTOP | WS_GROUP;
constexpr uint32_t COMBO = CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT | WS_VSCROLL | TAB;
constexpr uint32_t MULTI_EDIT = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | TAB;
constexpr uint32_t WINDOW_EX = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;

} // namespace

// The rows must stay in the order of the kind values; too few would leave zeroed rows at the end
// without a compile error. The first two are windows and name no control class. Of the two radio
// rows only the second has TAB, so it begins a group that buttons of the first kind continue.
const KindRow KIND_ROWS[KIND_COUNT] = {
    {nullptr, WS_SYSMENU | WS_CAPTION, WINDOW_EX, 0, 0, false, false},
    {nullptr, WS_CAPTION, WINDOW_EX, 0, 0, false, false},
    {"Button", BS_PUSHBUTTON | BS_NOTIFY | TAB, 0, 80, 24, false, true},
    {"Button", BS_DEFPUSHBUTTON | BS_NOTIFY | TAB, 0, 80, 24, false, true},
    {"Button", BS_3STATE | BS_PUSHLIKE | BS_ICON | BS_NOTIFY | TAB, 0, 40, 40, false, true},
    {"Button", BS_AUTOCHECKBOX | BS_NOTIFY | TAB, 0, 128, 16, false, true},
    {"Button", BS_3STATE | BS_PUSHLIKE | BS_NOTIFY | TAB, 0, 80, 24, false, true},
    {"Button", BS_AUTO3STATE | BS_NOTIFY | TAB, 0, 128, 16, false, true},
    {"Button", BS_AUTORADIOBUTTON | BS_NOTIFY, 0, 128, 16, false, false},
    {"Button", BS_AUTORADIOBUTTON | BS_NOTIFY | TAB, 0, 128, 16, false, true},
    {"Edit", ES_AUTOHSCROLL | TAB, WS_EX_CLIENTEDGE, 128, 21, true, true},
    {"Edit", MULTI_EDIT, WS_EX_CLIENTEDGE, 160, 73, true, true},
    {"Button", BS_GROUPBOX, WS_EX_TRANSPARENT, 192, 96, false, false},
    {"Listbox", LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | TAB, WS_EX_CLIENTEDGE, 128,
     192, true, true},
    {"Combobox", CBS_SIMPLE | COMBO, 0, 128, 192, true, true},
    {"Combobox", CBS_DROPDOWNLIST | COMBO, 0, 128, 192, true, true},
    {"Combobox", CBS_DROPDOWN | COMBO, 0, 128, 192, true, true},
    {"Static", SS_NOTIFY | SS_NOPREFIX, 0, 128, 16, false, false},
    {"Static", SS_ICON | SS_CENTERIMAGE | SS_REALSIZEIMAGE | SS_NOTIFY, 0, 32, 32, false, false},
    {"Static", SS_OWNERDRAW | SS_NOTIFY, 0, 32, 32, false, false},
    {"RichEdit", MULTI_EDIT, WS_EX_CLIENTEDGE, 160, 73, true, true},
    {"RichEdit", MULTI_EDIT | ES_AUTOHSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, 160, 73, true, true},
    {"msctls_progress32", 0, 0, 202, 16, false, false},
    {"msctls_trackbar32", TBS_AUTOTICKS | TBS_TOP | TAB, 0, 128, 34, false, true},
    {"msctls_trackbar32", TBS_VERT | TBS_AUTOTICKS | TBS_LEFT | TAB, 0, 42, 128, false, true},
    // The table draws its own rows from its cell store (the list view holds only their count); the
    // header style is chosen from the titles at creation.
    {"SysListView32",
     LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | LVS_OWNERDATA | TAB,
     WS_EX_STATICEDGE, 256, 128, true, true},
    {"SCROLLBAR", SBS_HORZ | TAB, 0, 256, 18, false, true},
    {"SCROLLBAR", SBS_VERT | TAB, 0, 18, 256, false, true},
};

void window_table_reset(WindowHandle main_window) {
    // Entries hold their cell stores by plain pointer, so these must be deleted before the entries
    // are dropped.
    for (WindowEntry& e : g_windows.entries) delete e.table;
    g_windows.entries.clear();
    g_windows.entries.resize(1);
    g_windows.free_head = -1;
    g_windows.sel = WindowSelectors{};
    WindowEntry& main = g_windows.entries[0];
    main.in_use = true;
    main.kind = KIND_WINDOW;
    main.handle = main_window;
    // A window linked to itself is an empty ring.
    main.next = main.prev = 0;
    main.visible = true;
    main.frame = main.caption = main.sizeable = true;
}

// Gives nullptr for a freed index as well as one out of range. Once window_take_entry has reused
// an index, an old copy of it names the new entry.
WindowEntry* window_entry(int32_t n) {
    if (n < 0 || n >= static_cast<int32_t>(g_windows.entries.size())) return nullptr;
    WindowEntry& e = g_windows.entries[n];
    return e.in_use ? &e : nullptr;
}

int32_t window_take_entry() {
    int32_t n = g_windows.free_head;
    if (n >= 0) {
        // The list head must move on before the entry is reset, because the reset wipes the link.
        // The index freed last is reused first.
        g_windows.free_head = g_windows.entries[n].next;
        g_windows.entries[n] = WindowEntry{};
    } else {
        n = static_cast<int32_t>(g_windows.entries.size());
        g_windows.entries.emplace_back();
    }
    WindowEntry& e = g_windows.entries[n];
    e.in_use = true;
    e.next = e.prev = n;
    return n;
}

// Appends at the end of the ring, so controls follow one another in the order of linking. Linking
// 3 and then 5 to window 0 gives 0, 3, 5, 0. In an empty ring last is the window itself, so both
// its links are set without a special case. The control must not be in a ring already.
void window_link_control(int32_t w, int32_t c) {
    WindowEntry& window = g_windows.entries[w];
    WindowEntry& control = g_windows.entries[c];
    int32_t last = window.prev;
    control.owner = w;
    control.prev = last;
    control.next = w;
    g_windows.entries[last].next = c;
    window.prev = c;
}

void window_unlink_control(int32_t c) {
    WindowEntry& control = g_windows.entries[c];
    g_windows.entries[control.prev].next = control.next;
    g_windows.entries[control.next].prev = control.prev;
    // Linked to itself, the control can be unlinked again without touching its old neighbours. Its
    // owner stays, and window_free_entry needs it.
    control.next = control.prev = c;
}

// Does not mend the ring: neighbours would still point here if window_unlink_control had not run
// first. Entry 0 is refused, so the main window always remains as a fallback for the selectors.
void window_free_entry(int32_t n) {
    if (n <= 0 || window_entry(n) == nullptr) return;
    WindowEntry& e = g_windows.entries[n];
    delete e.table;
    // Read before the reset below wipes it.
    int32_t owner = e.owner;
    e = WindowEntry{};
    e.next = g_windows.free_head;
    g_windows.free_head = n;
    // A later entry at this index must not inherit what named this one.
    WindowSelectors& s = g_windows.sel;
    if (s.current == n) s.current = -1;
    if (s.escape == n) s.escape = -1;
    // The focus and the current window pass to the owner if it still exists, else to the main
    // window, while the selectors above become -1.
    if (s.focus == n) s.focus = window_entry(owner) != nullptr ? owner : 0;
    if (s.current_window == n) s.current_window = window_entry(owner) != nullptr ? owner : 0;
}

// One unit is 32 pixels, so 2.5 gives 80. Results are held within about 2^30 either way, so the
// sum of two still fits in 32 bits.
int32_t units_to_window_pixels(double units) {
    double pixels = units * 32.0;
    // Written as a negation so that not-a-number also ends here, at the lower limit.
    if (!(pixels > -1073741824.0)) return -1073741824;
    if (pixels > 1073741823.0) return 1073741823;
    return to_int32(pixels);
}

// A window is measured against the screen and a control against its owner's client area; without
// an owner the height is 0.
int32_t owner_client_height(const WindowEntry& e) {
    if (is_window_kind(e.kind)) return g_runtime.screen.screen_height;
    const WindowEntry* owner = window_entry(e.owner);
    return owner != nullptr ? owner->client_height : 0;
}

EdgeStyle control_edge_style(bool frame, bool caption, bool sizeable) {
    static const EdgeStyle ROWS[8] = {
        {0, 0},                                              // none
        {0, WS_EX_STATICEDGE},                               // caption
        {WS_BORDER, WS_EX_CLIENTEDGE},                       // frame
        {WS_BORDER, WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME}, // frame, caption
        {WS_BORDER, 0},                                      // sizeable
        {0, WS_EX_DLGMODALFRAME},                            // caption, sizeable
        {WS_BORDER, WS_EX_STATICEDGE},                       // frame, sizeable
        {WS_BORDER, WS_EX_STATICEDGE | WS_EX_CLIENTEDGE},    // all three
    };
    // Caption counts 1, frame 2 and sizeable 4, so the row order above is fixed. Frame with
    // sizeable is 6, which gives WS_BORDER and WS_EX_STATICEDGE.
    return ROWS[(frame ? 2 : 0) | (caption ? 1 : 0) | (sizeable ? 4 : 0)];
}

EdgeStyle window_edge_style(bool frame, bool caption, bool sizeable, bool closable_menu, bool main) {
    EdgeStyle s{0, WS_EX_CONTROLPARENT};
    if (closable_menu) s.style |= WS_SYSMENU;
    if (sizeable) s.style |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (frame) {
        s.style |= WS_BORDER;
        if (main) s.style |= WS_MINIMIZEBOX;
        // The thick frame needs both frame and sizeable; sizeable alone only adds the two boxes
        // above.
        if (sizeable) {
            s.style |= WS_THICKFRAME;
            s.ex_style |= WS_EX_WINDOWEDGE;
        } else {
            s.ex_style |= WS_EX_DLGMODALFRAME;
        }
    }
    if (caption) {
        // WS_CAPTION includes WS_BORDER, so a caption brings a border even when frame is off.
        s.style |= WS_CAPTION;
        if (!frame) s.ex_style |= WS_EX_STATICEDGE;
    }
    return s;
}

void scroll_set_page(WindowEntry& e, double page) {
    if (!(page >= 0.0001)) page = 0.0001; // not-a-number too
    if (page > 1) page = 1;
    e.scroll_page = page;
    // Raw positions run from 0 to 10000 less the page: a page of 0.25 gives 7500, and a page of 1
    // gives 0, which leaves nothing to scroll. The position is a fraction of this range, so it
    // needs no change here.
    e.scroll_largest = 10000 - to_int32(page * 10000.0);
}

int32_t scroll_raw_position(const WindowEntry& e) {
    return to_int32(e.scroll_largest * e.scroll_position);
}

// Works in raw positions and stores the result as a fraction. With page 0.25 and position 0.5,
// PAGE_DOWN goes from 3750 to 6250 and stores 6250 / 7500, about 0.833. thumb matters only for
// THUMB.
bool scroll_user_action(WindowEntry& e, ScrollAction action, int32_t thumb) {
    int32_t pos = scroll_raw_position(e);
    int32_t page_step = to_int32(e.scroll_page * 10000.0);
    int32_t line_step = to_int32(e.scroll_page * 1000.0);
    // A very small page would otherwise give a step of 0, and the line actions would do nothing.
    if (line_step < 1) line_step = 1;
    // The wider type keeps the sums from overflowing before they are clamped.
    int64_t raw = pos;
    switch (action) {
    case ScrollAction::LINE_UP: raw -= line_step; break;
    case ScrollAction::LINE_DOWN: raw += line_step; break;
    case ScrollAction::PAGE_UP: raw -= page_step; break;
    case ScrollAction::PAGE_DOWN: raw += page_step; break;
    case ScrollAction::THUMB: raw = thumb; break;
    case ScrollAction::TOP: raw = 0; break;
    case ScrollAction::BOTTOM: raw = e.scroll_largest; break;
    case ScrollAction::OTHER: break;
    }
    if (raw < 0) raw = 0;
    if (raw > e.scroll_largest) raw = e.scroll_largest;
    // False tells the caller that nothing moved, as when a step is made at either end; the stored
    // fraction then keeps its exact value.
    if (raw == pos) return false;
    e.scroll_position = static_cast<double>(raw) / (e.scroll_largest < 1 ? 1 : e.scroll_largest);
    return true;
}

} // namespace kuvix
