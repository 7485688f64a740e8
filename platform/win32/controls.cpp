/*
 * Wraps standard, common and rich edit controls in plain functions. Most calls become a
 * synchronous SendMessageA through send, so the control has handled them on return. The decode
 * functions work in the other direction, turning messages that a parent window receives into
 * simple structures. The find functions share g_find: open_find_dialog fills it,
 * find_dialog_dispatch passes the message loop's input to the dialog, and find_dialog_notice
 * receives the dialog's requests and searches the edit control.
 */
#include "platform/controls.h"

#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>

#include <cstring>

namespace kuvix {

namespace {

HWND hwnd(WindowHandle w) {
    return static_cast<HWND>(w);
}

LRESULT send(WindowHandle w, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return SendMessageA(hwnd(w), message, wparam, lparam);
}

// The find dialog: one at a time, over the rich edit it searches.
struct FindState {
    HWND dialog = nullptr;
    HWND edit = nullptr;
    UINT message = 0;
    // The dialog works on this structure and on the text buffer for as long as it is open, so both
    // need static storage.
    FINDREPLACEA request{};
    char what[129] = {};
    // Outlives the dialog, so the options last chosen are set again when it is next opened.
    DWORD flags = FR_DOWN;
};
FindState g_find;

// Searches from the end of the selection to the end of the text, so repeated calls step from hit
// to hit: with characters 5 to 8 selected, the search starts at 8. It doesn't wrap round, and
// without a hit the selection stays as it was.
void find_from_selection(HWND edit) {
    CHARRANGE selection{};
    SendMessageA(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    FINDTEXTEXA find{};
    find.chrg.cpMin = selection.cpMax;
    find.chrg.cpMax = -1;
    find.lpstrText = g_find.what;
    WPARAM flags = FR_DOWN | (g_find.flags & (FR_WHOLEWORD | FR_MATCHCASE));
    if (SendMessageA(edit, EM_FINDTEXTEX, flags, reinterpret_cast<LPARAM>(&find)) < 0) return;
    SendMessageA(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&find.chrgText));
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

// Reading position in the caller's text, advanced by stream_read; the text is not copied or owned.
struct StreamSource {
    const char* text;
    LONG left;
};

// The control calls this until it gets 0 bytes. If it asks for 4096 at a time, a text of 10000
// bytes goes over as 4096, 4096, 1808 and then 0. Returning 0 means no error.
DWORD CALLBACK stream_read(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
    StreamSource* source = reinterpret_cast<StreamSource*>(cookie);
    LONG n = source->left < size ? source->left : size;
    std::memcpy(buffer, source->text, static_cast<size_t>(n));
    source->text += n;
    source->left -= n;
    *done = n;
    return 0;
}

} // namespace

bool platform::load_rich_edit() {
    // Loading the library registers the rich edit window class, so this has to come before such a
    // control is created. The module is never freed, and a failed load is remembered too.
    static HMODULE module = LoadLibraryA("RICHED32.DLL");
    return module != nullptr;
}

void platform::init_common_controls() {
    static bool done = false;
    if (done) return;
    // Set before the work is done, so a failed load is not tried again.
    done = true;
    HMODULE module = LoadLibraryA("COMCTL32.DLL");
    if (module == nullptr) return;
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto fn =
        reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX init = {sizeof(INITCOMMONCONTROLSEX),
                                 ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    // The entry point is looked up at run time; a library without it simply skips this step.
    if (fn != nullptr) fn(&init);
}

WindowHandle platform::create_control(const char* class_name, uint32_t style, uint32_t ex_style,
                                      const WindowRect& r, WindowHandle parent, int32_t id) {
    // The rectangle holds edges, so left 10 and right 110 give a width of 100. The menu argument
    // carries the control's id only if style contains WS_CHILD; otherwise Windows would take the
    // number for a menu handle.
    return CreateWindowExA(ex_style, class_name, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           hwnd(parent), reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           GetModuleHandleA(nullptr), nullptr);
}

void platform::enable_window(WindowHandle window, bool enabled) {
    EnableWindow(hwnd(window), enabled);
}
bool platform::window_enabled(WindowHandle window) {
    return IsWindowEnabled(hwnd(window)) != 0;
}
uint32_t platform::window_style(WindowHandle window) {
    return static_cast<uint32_t>(GetWindowLongA(hwnd(window), GWL_STYLE));
}
uint32_t platform::window_ex_style(WindowHandle window) {
    return static_cast<uint32_t>(GetWindowLongA(hwnd(window), GWL_EXSTYLE));
}
// The window class decides the message, since buttons and static controls show an icon as their
// content while other windows carry it in their frame. Class names too long for the buffer are cut
// to 15 characters and can't match either name.
void platform::set_window_icon(WindowHandle window, void* icon) {
    char name[16] = {};
    GetClassNameA(hwnd(window), name, sizeof name);
    if (std::strcmp(name, "Button") == 0) {
        send(window, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    } else if (std::strcmp(name, "Static") == 0) {
        send(window, STM_SETICON, reinterpret_cast<WPARAM>(icon));
    } else {
        send(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        send(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
}
void platform::set_control_font(WindowHandle window, void* font) {
    send(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}
void platform::redraw_window(WindowHandle window) {
    InvalidateRect(hwnd(window), nullptr, TRUE);
}
WindowHandle platform::focused_window() {
    return GetFocus();
}
bool platform::shift_down() {
    // The high bit means the key is down; the low bit is the toggle state and is masked out.
    // GetKeyState follows the messages this thread has taken from its queue, not the keyboard at
    // this instant.
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}
bool platform::control_down() {
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

// Gives client coordinates of window, or screen coordinates if window is null. On failure x and y
// are left untouched.
bool platform::cursor_position(WindowHandle window, int32_t& x, int32_t& y) {
    POINT p{};
    if (!GetCursorPos(&p)) return false;
    if (window != nullptr && !ScreenToClient(hwnd(window), &p)) return false;
    x = p.x;
    y = p.y;
    return true;
}

ControlNotice platform::decode_control_notice(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    ControlNotice n;
    // Menu and accelerator commands arrive with a zero lparam and are left out here, as they have
    // no control.
    if (message == WM_COMMAND && lparam != 0) {
        n.id = LOWORD(wparam);
        n.control = reinterpret_cast<HWND>(lparam);
        switch (HIWORD(wparam)) {
        case BN_CLICKED:    // also STN_CLICKED
        case LBN_SELCHANGE: // also CBN_SELCHANGE
        case EN_CHANGE:
        case CBN_EDITCHANGE: n.event = ControlEvent::CLICKED; break;
        case BN_SETFOCUS:
        case EN_SETFOCUS:
        case LBN_SETFOCUS: n.event = ControlEvent::FOCUSED; break;
        // Other codes, such as EN_KILLFOCUS, keep the event ControlNotice starts with, although id
        // and control are already filled in.
        default: break;
        }
        // Combo boxes send CBN_SETFOCUS (3), the same code as EN_SETFOCUS's neighbour; list boxes 4.
        if (HIWORD(wparam) == CBN_SETFOCUS) n.event = ControlEvent::FOCUSED;
    } else if ((message == WM_HSCROLL || message == WM_VSCROLL) && lparam != 0) {
        n.control = reinterpret_cast<HWND>(lparam);
        n.id = GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
        n.event = ControlEvent::SCROLLED;
        n.scroll_action = LOWORD(wparam);
        n.thumb = static_cast<int16_t>(HIWORD(wparam));
        // The message has only 16 bits for the position, so 40000 would arrive as -25536. While
        // the thumb is dragged or dropped, the full value is read from the control; if that fails,
        // the 16-bit one stays.
        if (n.scroll_action == SB_THUMBTRACK || n.scroll_action == SB_THUMBPOSITION) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(reinterpret_cast<HWND>(lparam), SB_CTL, &info)) n.thumb = info.nTrackPos;
        }
    } else if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
        n.id = static_cast<int32_t>(header->idFrom);
        n.control = header->hwndFrom;
        if (header->code == LVN_ITEMCHANGED) {
            const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
            // One click can cause several change notices. Only the step from unselected to
            // selected counts, so focus moves and deselections raise no event.
            if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
                !(change->uOldState & LVIS_SELECTED)) {
                n.event = ControlEvent::ROW_SELECTED;
                n.row = change->iItem;
            }
        } else if (header->code == NM_SETFOCUS) {
            n.event = ControlEvent::FOCUSED;
        }
    }
    return n;
}

bool platform::decode_draw_request(uintptr_t, intptr_t lparam, DrawRequest& out) {
    const DRAWITEMSTRUCT* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    if (d == nullptr || (d->CtlType != ODT_LISTVIEW && d->CtlType != ODT_STATIC)) return false;
    out.id = static_cast<int32_t>(d->CtlID);
    out.dc = d->hDC;
    out.rect = {d->rcItem.left, d->rcItem.top, d->rcItem.right, d->rcItem.bottom};
    // A static control has no rows, so it reports -1.
    out.row = d->CtlType == ODT_LISTVIEW ? static_cast<int32_t>(d->itemID) : -1;
    out.selected = (d->itemState & ODS_SELECTED) != 0;
    // Tells whether the control as a whole has the keyboard focus, not whether this row is the
    // focused one.
    out.focused = GetFocus() == d->hwndItem;
    return true;
}

int32_t platform::control_text_length(WindowHandle window) {
    return GetWindowTextLengthA(hwnd(window));
}
int32_t platform::button_state(WindowHandle window) {
    return static_cast<int32_t>(send(window, BM_GETCHECK));
}
void platform::set_button_state(WindowHandle window, int32_t state) {
    send(window, BM_SETCHECK, static_cast<WPARAM>(state));
}
void platform::click_button(WindowHandle window) {
    send(window, BM_CLICK);
}

void platform::edit_selection(WindowHandle window, int32_t& start, int32_t& end) {
    DWORD s = 0, e = 0;
    // The positions are fetched through pointers because the message's return value has only 16
    // bits for each.
    send(window, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int32_t>(s);
    end = static_cast<int32_t>(e);
}
void platform::edit_select(WindowHandle window, int32_t start, int32_t end) {
    send(window, EM_SETSEL, static_cast<WPARAM>(start), end);
}
void platform::edit_scroll_caret(WindowHandle window) {
    send(window, EM_SCROLLCARET);
}
int32_t platform::edit_line_from_char(WindowHandle window, int32_t position) {
    return static_cast<int32_t>(send(window, EM_LINEFROMCHAR, static_cast<WPARAM>(position)));
}
int32_t platform::edit_line_index(WindowHandle window, int32_t line) {
    return static_cast<int32_t>(send(window, EM_LINEINDEX, static_cast<WPARAM>(line)));
}
int32_t platform::edit_line_count(WindowHandle window) {
    return static_cast<int32_t>(send(window, EM_GETLINECOUNT));
}
int32_t platform::edit_first_visible_line(WindowHandle window) {
    return static_cast<int32_t>(send(window, EM_GETFIRSTVISIBLELINE));
}
void platform::edit_scroll_lines(WindowHandle window, int32_t lines) {
    // The count is relative to the current scroll position, not a line to go to.
    send(window, EM_LINESCROLL, 0, lines);
}
void platform::edit_set_read_only(WindowHandle window, bool read_only) {
    send(window, EM_SETREADONLY, read_only);
}
void platform::edit_set_limit(WindowHandle window, int32_t limit) {
    // This is a rich edit message; a plain edit control uses EM_LIMITTEXT instead.
    send(window, EM_EXLIMITTEXT, 0, limit);
}
void platform::rich_edit_setup(WindowHandle window, bool plain_text) {
    if (plain_text) {
        // The text mode can only be changed while the control is empty, so setup has to come
        // before any text is streamed in.
        send(window, EM_SETTEXTMODE, TM_PLAINTEXT);
        PARAFORMAT format{};
        format.cbSize = sizeof format;
        format.dwMask = PFM_TABSTOPS;
        format.cTabCount = 32;
        // Tab stops are in twips, 1440 to the inch: one every two thirds of an inch, from 960 up
        // to 30720.
        for (int i = 0; i < 32; ++i) format.rgxTabs[i] = 960 * (i + 1);
        send(window, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
    }
    send(window, EM_EXLIMITTEXT, 0, 268435456);
    // A rich edit sends EN_CHANGE only if its event mask asks for it; without this
    // decode_control_notice would never see its edits.
    send(window, EM_SETEVENTMASK, 0, ENM_CHANGE);
}
void platform::rich_edit_stream_in(WindowHandle window, const char* text, int32_t length, bool rtf) {
    // A local is enough, because EM_STREAMIN returns only after the last call of stream_read. The
    // format flags don't include SFF_SELECTION, so the new text replaces the whole content.
    StreamSource source{text, length};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, stream_read};
    send(window, EM_STREAMIN, rtf ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&stream));
}

void platform::list_add(WindowHandle window, bool combo, const char* text) {
    send(window, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
void platform::list_clear(WindowHandle window, bool combo) {
    send(window, combo ? CB_RESETCONTENT : LB_RESETCONTENT);
}
int32_t platform::list_selection(WindowHandle window, bool combo) {
    // Without a selection both control types answer -1.
    return static_cast<int32_t>(send(window, combo ? CB_GETCURSEL : LB_GETCURSEL));
}
void platform::list_select(WindowHandle window, bool combo, int32_t index) {
    send(window, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index));
}
int32_t platform::list_find_exact(WindowHandle window, bool combo, const char* text) {
    // Starting at -1 searches the whole list from its first item. The comparison ignores case, and
    // -1 comes back if nothing matches.
    return static_cast<int32_t>(send(window, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                     static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
}
int32_t platform::list_item_text(WindowHandle window, bool combo, int32_t index, char* out,
                                 int32_t capacity) {
    if (capacity <= 0) return 0;
    out[0] = 0;
    LRESULT length = send(window, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index));
    // The get-text messages take no buffer size, so the length has to be checked first. It leaves
    // out the terminator: a capacity of 10 holds at most 9 characters. Longer items give an empty
    // string, not a shortened one.
    if (length < 0 || length >= capacity) return 0;
    LRESULT got = send(window, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(out));
    return got < 0 ? 0 : static_cast<int32_t>(got);
}

void platform::range_setup(WindowHandle window, bool track, int32_t low, int32_t high) {
    if (!track) {
        send(window, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
        return;
    }
    // Both limits share one parameter with 16 bits each, so a track bar's range must fit in that;
    // the progress bar above takes 32-bit limits.
    send(window, TBM_SETRANGE, TRUE, MAKELPARAM(low, high));
    send(window, TBM_SETPAGESIZE, 0, 10);
    send(window, TBM_SETTICFREQ, 10, 0);
}
int32_t platform::range_position(WindowHandle window, bool track) {
    return static_cast<int32_t>(send(window, track ? TBM_GETPOS : PBM_GETPOS));
}
void platform::set_range_position(WindowHandle window, bool track, int32_t position) {
    if (track)
        send(window, TBM_SETPOS, TRUE, position);
    else
        send(window, PBM_SETPOS, static_cast<WPARAM>(position));
}

void platform::set_scroll_bar(WindowHandle window, int32_t page, int32_t position) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The range is fixed at 0 to 10000, so page and position are given on that scale. Windows
    // limits the position to nMax - page + 1: a page of 2500 lets it reach 7501.
    info.nMax = 10000;
    info.nPage = static_cast<UINT>(page);
    info.nPos = position;
    SetScrollInfo(hwnd(window), SB_CTL, &info, TRUE);
}
void platform::scroll_bar_info(WindowHandle window, int32_t& page, int32_t& position) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE | SIF_POS;
    // If the call fails, the zeroed structure makes both results 0.
    GetScrollInfo(hwnd(window), SB_CTL, &info);
    page = static_cast<int32_t>(info.nPage);
    position = info.nPos;
}

void platform::table_add_column(WindowHandle window, int32_t column, const char* title, int32_t width,
                                int32_t align) {
    static const int FORMATS[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER, LVCFMT_LEFT};
    LVCOLUMNA c{};
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    // The mask keeps the index inside the table for any value: 3 means left again, and 5 counts as
    // 1, right.
    c.fmt = FORMATS[align & 3];
    c.cx = width;
    c.pszText = const_cast<char*>(title);
    c.iSubItem = column;
    send(window, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
}
int32_t platform::table_column_width(WindowHandle window, int32_t column) {
    return static_cast<int32_t>(send(window, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
}
void platform::set_table_column_width(WindowHandle window, int32_t column, int32_t width) {
    send(window, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
}
void platform::set_table_rows(WindowHandle window, int32_t rows) {
    // The list view holds no items of its own (owner data): its rows are drawn from the cell store.
    if (send(window, LVM_GETITEMCOUNT) == rows) return;
    // The flags keep the scroll position and prevent a full repaint, so changed cells in existing
    // rows need table_redraw_rows to show.
    send(window, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}
int32_t platform::table_row_count(WindowHandle window) {
    return static_cast<int32_t>(send(window, LVM_GETITEMCOUNT));
}
void platform::table_select_row(WindowHandle window, int32_t row, bool scroll) {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Row -1 addresses all items at once, so an empty state there clears the whole selection.
    item.state = row < 0 ? 0 : (LVIS_SELECTED | LVIS_FOCUSED);
    send(window, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    if (row >= 0 && scroll) send(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}
int32_t platform::table_selected_row(WindowHandle window) {
    return static_cast<int32_t>(send(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}
void platform::table_redraw_rows(WindowHandle window) {
    InvalidateRect(hwnd(window), nullptr, FALSE);
}

void platform::set_dc_colors(void* dc, uint32_t text, uint32_t back) {
    SetTextColor(static_cast<HDC>(dc), text);
    SetBkColor(static_cast<HDC>(dc), back);
}
void platform::fill_rect(void* dc, const WindowRect& r, uint32_t color) {
    HBRUSH brush = CreateSolidBrush(color);
    RECT rect = {r.left, r.top, r.right, r.bottom};
    FillRect(static_cast<HDC>(dc), &rect, brush);
    DeleteObject(brush);
}
void platform::draw_cell_text(void* dc, const WindowRect& r, const char* text, int32_t align, uint32_t color,
                              void* font) {
    static const UINT FORMATS[] = {DT_LEFT, DT_RIGHT, DT_CENTER, DT_LEFT};
    HDC hdc = static_cast<HDC>(dc);
    // A null font keeps the one already in the device context. The old font is selected back at
    // the end, but the background mode and text colour stay changed for the caller.
    HGDIOBJ old = font != nullptr ? SelectObject(hdc, font) : nullptr;
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, color);
    RECT rect = {r.left + 2, r.top, r.right - 2, r.bottom};
    // DT_VCENTER only works together with DT_SINGLELINE, and DT_NOPREFIX makes an ampersand show
    // as itself.
    DrawTextA(hdc, text, -1, &rect,
              FORMATS[align & 3] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (old != nullptr) SelectObject(hdc, old);
}
void platform::draw_indexed_pixels(void* dc, const WindowRect& r, const uint8_t* pixels, int32_t width,
                                   int32_t height, const uint8_t* palette) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof info.header;
    // GDI pads each row to a multiple of four bytes, so pixels must be laid out that way: a width
    // of 10 takes 12 bytes per row.
    info.header.biWidth = width;
    info.header.biHeight = height; // bottom row first
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = 256;
    // Reads 256 entries of four bytes, in the order blue, green, red, reserved.
    std::memcpy(info.colors, palette, sizeof info.colors);
    HDC hdc = static_cast<HDC>(dc);
    SetStretchBltMode(hdc, COLORONCOLOR);
    StretchDIBits(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, width, height, pixels,
                  reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

void platform::open_find_dialog(WindowHandle owner, WindowHandle edit) {
    // Only one dialog exists at a time: a second call just focuses it, and the search stays with
    // the edit control it was opened for. IsWindow guards against a handle whose window is gone.
    if (g_find.dialog != nullptr && IsWindow(g_find.dialog)) {
        SetFocus(g_find.dialog);
        return;
    }
    if (g_find.message == 0) g_find.message = RegisterWindowMessageA(FINDMSGSTRINGA);
    g_find.edit = hwnd(edit);
    g_find.request = FINDREPLACEA{};
    g_find.request.lStructSize = sizeof g_find.request;
    g_find.request.hwndOwner = hwnd(owner);
    g_find.request.Flags = g_find.flags;
    g_find.request.lpstrFindWhat = g_find.what;
    // One byte less than the buffer, so its last byte stays 0 whatever the dialog writes.
    g_find.request.wFindWhatLen = sizeof g_find.what - 1;
    // The common dialogs are bound at their first use, not imported.
    static HMODULE module = LoadLibraryA("COMDLG32.DLL");
    using FindFn = HWND(WINAPI*)(FINDREPLACEA*);
    auto find = module == nullptr
                    ? nullptr
                    : reinterpret_cast<FindFn>(reinterpret_cast<void*>(GetProcAddress(module, "FindTextA")));
    // The dialog is modeless and this returns at once, so the message loop has to offer its
    // messages to find_dialog_dispatch.
    if (find != nullptr) g_find.dialog = find(&g_find.request);
}

void platform::find_next(WindowHandle edit) {
    // The search text outlives the dialog, so this works after it is closed, and on a different
    // edit control.
    if (g_find.what[0] != 0) find_from_selection(hwnd(edit));
}

bool platform::find_dialog_notice(uint32_t message, intptr_t lparam) {
    // Until a dialog has been requested the stored number is 0, which is also WM_NULL; the first
    // test keeps that message from being taken for a notice.
    if (g_find.message == 0 || message != g_find.message) return false;
    const FINDREPLACEA* request = reinterpret_cast<const FINDREPLACEA*>(lparam);
    g_find.flags = request->Flags & (FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE);
    if (request->Flags & FR_DIALOGTERM) {
        // The dialog is about to close itself, so its handle is dropped and the next open creates
        // a new one.
        g_find.dialog = nullptr;
    } else if ((request->Flags & FR_FINDNEXT) && IsWindow(g_find.edit)) {
        find_from_selection(g_find.edit);
    }
    return true;
}

bool platform::find_dialog_dispatch(const WindowMessage& m) {
    if (g_find.dialog == nullptr || !IsWindow(g_find.dialog)) return false;
    MSG msg{hwnd(m.window), m.message, m.wparam, m.lparam, 0, {0, 0}};
    // True means the message was processed, Tab and Esc handling included, so the caller must not
    // dispatch it again.
    return IsDialogMessageA(g_find.dialog, &msg) != 0;
}

} // namespace kuvix
