// Host stand-in for the controls: each control is a window of the host window system with a record of
// what it holds; clicks and user actions send the parent the same notifications the real controls send.
#include "platform/controls.h"
#include "platform/host_controls.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kuvix {

namespace {

// Marks the control that opens a group; host_user_click uses it to find which radio buttons belong
// together.
constexpr uint32_t GROUP_STYLE = 0x00020000;
// The low four bits of a button's style give its kind; the kinds handled here are 3, 6 and 9.
constexpr uint32_t BUTTON_TYPE_MASK = 0xF;

// One record serves every class of control, and the class decides which fields matter: position is
// shared by ranges and scroll bars, selection by lists and table rows.
struct HostControl {
    std::string class_name;
    uint32_t style = 0;
    int32_t id = 0;
    WindowHandle parent = nullptr;
    bool enabled = true, read_only = false;
    std::string text;
    int32_t state = 0;
    int32_t sel_start = 0, sel_end = 0;
    std::vector<std::string> items;
    // Index of the chosen item or table row, -1 for none.
    int32_t selection = -1;
    // Limits for position until range_setup replaces them.
    int32_t low = 0, high = 100, position = 0;
    int32_t page = 0;
    std::vector<int32_t> column_widths;
    int32_t rows = 0;
    void* font = nullptr;
    void* icon = nullptr;
};

// Map entries stay in place while others are added, so a pointer from control() holds until
// host_reset_controls clears the map.
std::map<WindowHandle, HostControl> g_controls;
std::map<WindowHandle, bool> g_window_enabled; // windows that are not controls
// Needed because the map is sorted by handle, while radio groups are defined by the order of
// creation.
std::vector<WindowHandle> g_order;             // creation order
WindowHandle g_focus = nullptr;
bool g_shift = false, g_control = false;
int32_t g_cursor_x = 0, g_cursor_y = 0; // in the client area of every window

intptr_t control_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return platform::default_window_proc(window, message, wparam, lparam);
}

// Gives nullptr for windows without a record; callers then do nothing or return a neutral value.
HostControl* control(WindowHandle w) {
    auto it = g_controls.find(w);
    return it == g_controls.end() ? nullptr : &it->second;
}

bool is_class(const HostControl& c, const char* name) {
    return c.class_name == name;
}

// Packs the id into the low 16 bits and the code above it, as decode_control_notice unpacks them:
// id 12 with code 0x300 gives 0x0300000C. The id must fit in 16 bits or it would spill into the
// code.
void notify(const HostControl& c, WindowHandle w, uint32_t code) {
    platform::send_message(c.parent, MSG_COMMAND, static_cast<uintptr_t>(c.id) | (code << 16),
                           reinterpret_cast<intptr_t>(w));
}

int32_t line_start(const std::string& text, int32_t line) {
    int32_t position = 0;
    for (int32_t l = 0; l < line; ++l) {
        size_t end = text.find("\r\n", static_cast<size_t>(position));
        if (end == std::string::npos) return -1;
        position = static_cast<int32_t>(end + 2);
    }
    return position;
}

// Copies at most capacity - 1 characters and a terminator: "hello" with capacity 4 gives "hel" and
// 3. With no capacity, out is not touched.
int32_t copy_out(const std::string& s, char* out, int32_t capacity) {
    if (capacity <= 0) return 0;
    int32_t n = std::min<int32_t>(static_cast<int32_t>(s.size()), capacity - 1);
    std::memcpy(out, s.data(), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

// Setting a text, as the window system does: edits and combo boxes announce the change.
void set_text(WindowHandle window, const char* text) {
    HostControl* c = control(window);
    if (c == nullptr) return;
    // Stored before the notice goes out, so a parent that reads the text while handling it gets
    // the new one.
    c->text = text;
    if (is_class(*c, "Edit") || is_class(*c, "RichEdit") || is_class(*c, "Combobox"))
        notify(*c, window, is_class(*c, "Combobox") ? 5 : 0x300);
}

} // namespace

// Forgets the records but destroys no window; afterwards the old handles count as windows that are
// not controls.
void host_reset_controls() {
    g_controls.clear();
    g_window_enabled.clear();
    g_order.clear();
    g_focus = nullptr;
    g_shift = g_control = false;
}

// These values are what shift_down and control_down report until the next call or reset.
void host_set_modifiers(bool shift, bool control) {
    g_shift = shift;
    g_control = control;
}

void host_set_cursor(int32_t x, int32_t y) {
    g_cursor_x = x;
    g_cursor_y = y;
}

bool host_is_control(WindowHandle window) {
    return control(window) != nullptr;
}

// A disabled control ignores the click. The new state is stored before the notice is sent, so the
// parent can read it with button_state while handling the notice.
void host_user_click(WindowHandle window) {
    HostControl* c = control(window);
    if (c == nullptr || !c->enabled) return;
    uint32_t type = c->style & BUTTON_TYPE_MASK;
    if (is_class(*c, "Button")) {
        if (type == 3) c->state = c->state == 1 ? 0 : 1; // auto check box
        // Steps 0, 1, 2 and back to 0, while the check box above turns anything but 1 into 1.
        if (type == 6) c->state = (c->state + 1) % 3;    // auto three-state
        // A radio button that is already checked keeps its group as it is but still sends the
        // click below.
        if (type == 9 && c->state != 1) {                // auto radio: the rest of its group unchecked
            // Walks back to the nearest control that opens a group, or to the first one created.
            // create_control enters each control in both g_order and g_controls, so the search
            // finds the window and every entry has a record.
            auto at = std::find(g_order.begin(), g_order.end(), window);
            auto begin = at;
            while (begin != g_order.begin() && !(control(*begin)->style & GROUP_STYLE)) --begin;
            for (auto it = begin; it != g_order.end(); ++it) {
                HostControl* other = control(*it);
                // The group ends before the next control with the group style; begin itself
                // carries that style and must not end the loop. With A (group), B, C, D (group), a
                // click on C clears A to C and leaves D alone.
                if (it != begin && (other->style & GROUP_STYLE)) break;
                // g_order mixes the controls of all parents, so the parent is compared too. The
                // clicked button is cleared here as well and set again after the loop.
                if (other->parent == c->parent && is_class(*other, "Button") &&
                    (other->style & BUTTON_TYPE_MASK) == 9)
                    other->state = 0;
            }
            c->state = 1;
        }
        notify(*c, window, 0); // BN_CLICKED
    } else if (is_class(*c, "Static")) {
        notify(*c, window, 0); // STN_CLICKED
    }
}

// The index is stored unchecked, so a test must pass a valid item or row, or -1.
void host_user_select(WindowHandle window, int32_t index) {
    HostControl* c = control(window);
    if (c == nullptr) return;
    if (is_class(*c, "SysListView32")) {
        c->selection = index;
        // Lives only for the duration of the send, so the receiver must copy what it needs and not
        // keep the pointer.
        NoticeForHost n{window, c->id, index};
        platform::send_message(c->parent, MSG_NOTIFY, static_cast<uintptr_t>(c->id),
                               reinterpret_cast<intptr_t>(&n));
        return;
    }
    c->selection = index;
    notify(*c, window, 1); // LBN_SELCHANGE, CBN_SELCHANGE
}

// Replaces the whole text instead of adding to it, and does nothing on a read-only control.
void host_user_type(WindowHandle window, const char* text) {
    HostControl* c = control(window);
    if (c == nullptr || c->read_only) return;
    c->text = text;
    // An empty selection at the end, where the caret stands after typing.
    c->sel_start = c->sel_end = static_cast<int32_t>(c->text.size());
    notify(*c, window, is_class(*c, "Combobox") ? 5 : 0x300); // CBN_EDITCHANGE, EN_CHANGE
}

// Only a track bar moves by itself here; a scroll bar keeps its position until set_scroll_bar is
// called, so the parent has to answer the message.
void host_user_scroll(WindowHandle window, int32_t action, int32_t thumb) {
    HostControl* c = control(window);
    if (c == nullptr) return;
    // The vertical style is bit 1 for a scroll bar but bit 2 for a track bar, hence the second
    // choice below.
    uint32_t message = (c->style & 1) && is_class(*c, "SCROLLBAR") ? MSG_VSCROLL : MSG_HSCROLL;
    if (is_class(*c, "msctls_trackbar32")) {
        c->position = std::clamp(thumb, c->low, c->high);
        message = (c->style & 2) ? MSG_VSCROLL : MSG_HSCROLL;
    }
    // Action low, thumb above it: action 5 with thumb 300 gives 0x012C0005. The thumb must fit in
    // 16 signed bits to be decoded unchanged.
    platform::send_message(c->parent, message,
                           static_cast<uintptr_t>(action) | (static_cast<uintptr_t>(thumb) << 16),
                           reinterpret_cast<intptr_t>(window));
}

void host_user_focus(WindowHandle window) {
    HostControl* c = control(window);
    // Recorded even for a window that is not a control, which then gets no notice.
    g_focus = window;
    if (c != nullptr) notify(*c, window, is_class(*c, "Edit") ? 0x100 : 6); // EN_SETFOCUS, BN_SETFOCUS
}

int host_control_text_length(WindowHandle window) {
    HostControl* c = control(window);
    return c == nullptr ? 0 : static_cast<int>(c->text.size());
}

// capacity leaves out the terminator, so target needs room for capacity + 1 units.
int host_control_text_wide(WindowHandle window, char16_t* target, int capacity) {
    HostControl* c = control(window);
    if (capacity < 0) return 0;
    int n = c == nullptr ? 0 : std::min(static_cast<int>(c->text.size()), capacity);
    // Going through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (int i = 0; i < n; ++i) target[i] = static_cast<unsigned char>(c->text[static_cast<size_t>(i)]);
    target[n] = 0;
    return n;
}

// Units of 256 and above become '?', so a surrogate pair turns into two of them. Storing goes
// through set_text, which also announces the change.
void host_set_control_text_wide(WindowHandle window, const char16_t* text) {
    std::string bytes;
    for (const char16_t* p = text; *p != 0; ++p) bytes.push_back(static_cast<char>(*p < 256 ? *p : '?'));
    set_text(window, bytes.c_str());
}

int32_t host_button_type(WindowHandle window) {
    HostControl* c = control(window);
    return c == nullptr ? -1 : static_cast<int32_t>(c->style & BUTTON_TYPE_MASK);
}

void* host_control_font(WindowHandle window) {
    HostControl* c = control(window);
    return c == nullptr ? nullptr : c->font;
}

bool platform::load_rich_edit() {
    return true;
}
void platform::init_common_controls() {}

WindowHandle platform::create_control(const char* class_name, uint32_t style, uint32_t ex_style,
                                      const WindowRect& rect, WindowHandle parent, int32_t id) {
    // The class is registered first because the window is created by its name.
    platform::register_window_class(class_name, control_proc);
    WindowHandle w = platform::create_window(ex_style, class_name, "", style, rect, parent);
    if (w == nullptr) return nullptr;
    HostControl& c = g_controls[w];
    // Clears any record left under the same handle, so nothing carries over from an earlier
    // control.
    c = HostControl{};
    c.class_name = class_name;
    c.style = style;
    c.id = id;
    c.parent = parent;
    // This style bit is read as read-only for the Edit class alone; other controls start writable.
    c.read_only = (style & 0x800) != 0 && std::strcmp(class_name, "Edit") == 0;
    g_order.push_back(w);
    return w;
}

void platform::enable_window(WindowHandle window, bool enabled) {
    // A control keeps the flag in its own record; any other window gets an entry in
    // g_window_enabled.
    if (HostControl* c = control(window))
        c->enabled = enabled;
    else
        g_window_enabled[window] = enabled;
}
bool platform::window_enabled(WindowHandle window) {
    if (HostControl* c = control(window)) return c->enabled;
    auto it = g_window_enabled.find(window);
    // A window never enabled or disabled has no entry and counts as enabled.
    return it == g_window_enabled.end() || it->second;
}
uint32_t platform::window_style(WindowHandle window) {
    HostControl* c = control(window);
    return c == nullptr ? 0 : c->style;
}
uint32_t platform::window_ex_style(WindowHandle) {
    return 0;
}
void platform::set_window_icon(WindowHandle window, void* icon) {
    if (HostControl* c = control(window)) c->icon = icon;
}
void platform::set_control_font(WindowHandle window, void* font) {
    if (HostControl* c = control(window)) c->font = font;
}
void platform::redraw_window(WindowHandle) {}
WindowHandle platform::focused_window() {
    return g_focus;
}
bool platform::cursor_position(WindowHandle, int32_t& x, int32_t& y) {
    x = g_cursor_x;
    y = g_cursor_y;
    return true;
}
bool platform::shift_down() {
    return g_shift;
}
bool platform::control_down() {
    return g_control;
}

// Reverses the packing done by notify, host_user_click and the other user actions; whatever
// matches no branch keeps event NONE.
ControlNotice platform::decode_control_notice(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    ControlNotice n;
    // A command with a zero lparam names no control, so it is left undecoded.
    if (message == MSG_COMMAND && lparam != 0) {
        n.id = static_cast<int32_t>(wparam & 0xFFFF);
        n.control = reinterpret_cast<WindowHandle>(lparam);
        uint32_t code = static_cast<uint32_t>(wparam >> 16);
        // Clicks, list selections and text changes from combo boxes and edits all become one
        // event; the parent tells them apart by the control.
        if (code == 0 || code == 1 || code == 5 || code == 0x300) n.event = ControlEvent::CLICKED;
        if (code == 6 || code == 0x100) n.event = ControlEvent::FOCUSED;
    } else if ((message == MSG_HSCROLL || message == MSG_VSCROLL) && lparam != 0) {
        n.control = reinterpret_cast<WindowHandle>(lparam);
        HostControl* c = control(n.control);
        // Scroll messages carry the handle but no id, so the id comes from the record, 0 when
        // there is none.
        n.id = c == nullptr ? 0 : c->id;
        n.event = ControlEvent::SCROLLED;
        n.scroll_action = static_cast<int32_t>(wparam & 0xFFFF);
        // Read as a signed 16-bit value, so 0xFFFF gives -1.
        n.thumb = static_cast<int16_t>(wparam >> 16);
    } else if (message == MSG_NOTIFY && lparam != 0) {
        // lparam must point to the structure host_user_select sends; no other layout can be read
        // here.
        const NoticeForHost* h = reinterpret_cast<const NoticeForHost*>(lparam);
        n.event = ControlEvent::ROW_SELECTED;
        n.id = h->id;
        n.control = h->control;
        n.row = h->row;
    }
    return n;
}

bool platform::decode_draw_request(uintptr_t, intptr_t, DrawRequest&) {
    return false;
}

int32_t platform::control_text_length(WindowHandle window) {
    HostControl* c = control(window);
    return c == nullptr ? 0 : static_cast<int32_t>(c->text.size());
}

int32_t platform::button_state(WindowHandle window) {
    HostControl* c = control(window);
    return c == nullptr ? 0 : c->state;
}
// Sends no notice, unlike a click, so a program can set the state without hearing back from
// itself.
void platform::set_button_state(WindowHandle window, int32_t state) {
    if (HostControl* c = control(window)) c->state = state;
}
void platform::click_button(WindowHandle window) {
    host_user_click(window);
}

void platform::edit_selection(WindowHandle window, int32_t& start, int32_t& end) {
    HostControl* c = control(window);
    start = c == nullptr ? 0 : c->sel_start;
    end = c == nullptr ? 0 : c->sel_end;
}
// Offsets are pulled into the text: with 5 characters, 3 to 99 becomes 3 to 5.
void platform::edit_select(WindowHandle window, int32_t start, int32_t end) {
    HostControl* c = control(window);
    if (c == nullptr) return;
    int32_t length = static_cast<int32_t>(c->text.size());
    c->sel_start = std::clamp(start, 0, length);
    c->sel_end = std::clamp(end, 0, length);
}
void platform::edit_scroll_caret(WindowHandle) {}
int32_t platform::edit_line_from_char(WindowHandle window, int32_t position) {
    HostControl* c = control(window);
    if (c == nullptr) return 0;
    int32_t line = 0;
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(c->text.size()) && i < position; ++i)
        if (c->text[i] == '\r' && c->text[i + 1] == '\n') ++line;
    return line;
}
int32_t platform::edit_line_index(WindowHandle window, int32_t line) {
    HostControl* c = control(window);
    return c == nullptr ? -1 : line_start(c->text, line);
}
int32_t platform::edit_line_count(WindowHandle window) {
    HostControl* c = control(window);
    // Passing the full length counts every break: empty text has one line, and "ab\r\n" has two,
    // the last one empty.
    return c == nullptr ? 1 : edit_line_from_char(window, static_cast<int32_t>(c->text.size())) + 1;
}
int32_t platform::edit_first_visible_line(WindowHandle) {
    return 0;
}
void platform::edit_scroll_lines(WindowHandle, int32_t) {}
void platform::edit_set_read_only(WindowHandle window, bool read_only) {
    if (HostControl* c = control(window)) c->read_only = read_only;
}
void platform::edit_set_limit(WindowHandle, int32_t) {}
void platform::rich_edit_setup(WindowHandle, bool) {}
// Stores the bytes as given, rich-text markup included, and sends no change notice. The length
// rules, so text needs no terminator.
void platform::rich_edit_stream_in(WindowHandle window, const char* text, int32_t length, bool) {
    if (HostControl* c = control(window)) c->text.assign(text, static_cast<size_t>(length));
}

// Items are kept in the order added, never sorted, so the index of an item is its place in that
// order.
void platform::list_add(WindowHandle window, bool, const char* text) {
    if (HostControl* c = control(window)) c->items.emplace_back(text);
}
void platform::list_clear(WindowHandle window, bool) {
    if (HostControl* c = control(window)) {
        c->items.clear();
        // The old index would point into a list that is now empty.
        c->selection = -1;
    }
}
int32_t platform::list_selection(WindowHandle window, bool) {
    HostControl* c = control(window);
    return c == nullptr ? -1 : c->selection;
}
void platform::list_select(WindowHandle window, bool, int32_t index) {
    HostControl* c = control(window);
    if (c == nullptr) return;
    // An index outside the list clears the selection instead of failing.
    c->selection = index >= 0 && index < static_cast<int32_t>(c->items.size()) ? index : -1;
    // A combo box shows its chosen item as its text, empty when nothing is chosen; no notice is
    // sent.
    if (is_class(*c, "Combobox"))
        c->text = c->selection >= 0 ? c->items[static_cast<size_t>(c->selection)] : std::string();
}
// The comparison is case-sensitive, and of equal items the first one wins.
int32_t platform::list_find_exact(WindowHandle window, bool, const char* text) {
    HostControl* c = control(window);
    if (c == nullptr) return -1;
    for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i] == text) return static_cast<int32_t>(i);
    return -1;
}
// A bad index gives an empty string and 0, the same result as an empty item.
int32_t platform::list_item_text(WindowHandle window, bool, int32_t index, char* out, int32_t capacity) {
    HostControl* c = control(window);
    if (c == nullptr || index < 0 || index >= static_cast<int32_t>(c->items.size()))
        return copy_out("", out, capacity);
    return copy_out(c->items[static_cast<size_t>(index)], out, capacity);
}

// low must not exceed high: std::clamp requires that order when the position is set later.
void platform::range_setup(WindowHandle window, bool, int32_t low, int32_t high) {
    if (HostControl* c = control(window)) {
        c->low = low;
        c->high = high;
    }
}
int32_t platform::range_position(WindowHandle window, bool) {
    HostControl* c = control(window);
    return c == nullptr ? 0 : c->position;
}
void platform::set_range_position(WindowHandle window, bool, int32_t position) {
    if (HostControl* c = control(window)) c->position = std::clamp(position, c->low, c->high);
}

void platform::set_scroll_bar(WindowHandle window, int32_t page, int32_t position) {
    if (HostControl* c = control(window)) {
        c->page = page;
        // The last position is where the page ends exactly at 10000: with a page of 1000 that is
        // 9001, covering 9001 to 10000.
        c->position = std::clamp(position, 0, 10000 - page + 1);
    }
}
void platform::scroll_bar_info(WindowHandle window, int32_t& page, int32_t& position) {
    HostControl* c = control(window);
    page = c == nullptr ? 0 : c->page;
    position = c == nullptr ? 0 : c->position;
}

void platform::table_add_column(WindowHandle window, int32_t column, const char*, int32_t width, int32_t) {
    HostControl* c = control(window);
    if (c == nullptr) return;
    // Columns may come in any order; skipped ones get width 0. Adding column 2 first leaves the
    // widths 0, 0 and the given one.
    if (static_cast<int32_t>(c->column_widths.size()) <= column)
        c->column_widths.resize(static_cast<size_t>(column) + 1);
    c->column_widths[static_cast<size_t>(column)] = width;
}
int32_t platform::table_column_width(WindowHandle window, int32_t column) {
    HostControl* c = control(window);
    if (c == nullptr || column < 0 || column >= static_cast<int32_t>(c->column_widths.size())) return 0;
    return c->column_widths[static_cast<size_t>(column)];
}
// Changes existing columns only; table_add_column is what creates them.
void platform::set_table_column_width(WindowHandle window, int32_t column, int32_t width) {
    HostControl* c = control(window);
    if (c == nullptr || column < 0 || column >= static_cast<int32_t>(c->column_widths.size())) return;
    c->column_widths[static_cast<size_t>(column)] = width;
}
// Has to come before table_select_row, which refuses rows at or past this count.
void platform::set_table_rows(WindowHandle window, int32_t rows) {
    if (HostControl* c = control(window)) c->rows = rows;
}
int32_t platform::table_row_count(WindowHandle window) {
    HostControl* c = control(window);
    return c == nullptr ? 0 : c->rows;
}
// A row outside the table deselects. Unlike host_user_select, this sends no notice to the parent.
void platform::table_select_row(WindowHandle window, int32_t row, bool) {
    if (HostControl* c = control(window)) c->selection = row >= 0 && row < c->rows ? row : -1;
}
int32_t platform::table_selected_row(WindowHandle window) {
    HostControl* c = control(window);
    return c == nullptr ? -1 : c->selection;
}
void platform::table_redraw_rows(WindowHandle) {}

void platform::set_dc_colors(void*, uint32_t, uint32_t) {}
void platform::fill_rect(void*, const WindowRect&, uint32_t) {}
void platform::draw_cell_text(void*, const WindowRect&, const char*, int32_t, uint32_t, void*) {}
void platform::draw_indexed_pixels(void*, const WindowRect&, const uint8_t*, int32_t, int32_t,
                                   const uint8_t*) {}

// No find dialog exists here: the two functions below report every message as not taken, so the
// caller goes on with its normal handling.
void platform::open_find_dialog(WindowHandle, WindowHandle) {}
void platform::find_next(WindowHandle) {}
bool platform::find_dialog_notice(uint32_t, intptr_t) {
    return false;
}
bool platform::find_dialog_dispatch(const WindowMessage&) {
    return false;
}

} // namespace kuvix
