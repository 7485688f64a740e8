/*
 * Translates the run-time's plain window, message and display-mode types into Win32 calls and
 * back. A class has to be registered before create_window can use it; its procedure then gets the
 * messages that dispatch_message passes on. peek_message and wait_message leave the full system
 * message in g_last and hand out a shorter copy, from which dispatch_message rebuilds the whole,
 * so a message must be dispatched before the next one is taken. The only other state kept here is
 * whether the common-controls library is loaded.
 */
#include "platform/window.h"

#include "platform/input.h"

#include <windows.h>
// after windows.h
#include <commctrl.h>

namespace kuvix {

namespace {

HWND hwnd(WindowHandle w) {
    return static_cast<HWND>(w);
}

// The status bar's class lives in the common-controls library, loaded on first use and kept.
bool load_common_controls() {
    // Set only after a successful load, so a failed one is tried again at the next call.
    static bool loaded = false;
    if (loaded) return true;
    HMODULE module = LoadLibraryA("COMCTL32.DLL");
    if (module == nullptr) return false;
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    INITCOMMONCONTROLSEX init = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    auto fn =
        reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControlsEx")));
    // A library without this export still counts as loaded; only the explicit class registration
    // is skipped.
    if (fn != nullptr) fn(&init);
    loaded = true;
    return true;
}

} // namespace

bool platform::register_window_class(const char* name, WindowProc proc) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(proc));
    // Room for the one 32-bit value that window_data and set_window_data access at offset 0; it
    // starts as zero in a new window.
    wc.cbWndExtra = 4;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(1));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // With no brush the default procedure erases nothing, so the program's own painting must cover
    // the client area.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = name;
    return RegisterClassExA(&wc) != 0;
}

WindowHandle platform::create_window(uint32_t ex_style, const char* class_name, const char* title,
                                     uint32_t style, const WindowRect& r, WindowHandle parent) {
    // Win32 wants a width and height, not edges: left 100 and right 740 give a width of 640.
    return CreateWindowExA(ex_style, class_name, title, style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, hwnd(parent), nullptr, GetModuleHandleA(nullptr), nullptr);
}

WindowHandle platform::create_status_bar(WindowHandle parent, const char* text, int32_t id) {
    if (!load_common_controls()) return nullptr;
    // For a child window the menu argument carries the control's id. The zero position and size do
    // no harm, as a status bar works out its own place in the parent.
    return CreateWindowExA(0, STATUSCLASSNAMEA, text, WS_CHILD | SBARS_SIZEGRIP, 0, 0, 0, 0, hwnd(parent),
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleA(nullptr),
                           nullptr);
}

void platform::destroy_window(WindowHandle window) {
    DestroyWindow(hwnd(window));
}

bool platform::window_exists(WindowHandle window) {
    return window != nullptr && IsWindow(hwnd(window));
}

int32_t platform::window_data(WindowHandle window) {
    return static_cast<int32_t>(GetWindowLongA(hwnd(window), 0));
}

void platform::set_window_data(WindowHandle window, int32_t value) {
    SetWindowLongA(hwnd(window), 0, value);
}

void platform::show_window(WindowHandle window, ShowMode mode) {
    // Indexed by ShowMode, so the order must match the enum: MINIMIZE is 3 and picks SW_MINIMIZE.
    static const int commands[] = {SW_HIDE, SW_SHOW, SW_MAXIMIZE, SW_MINIMIZE, SW_RESTORE};
    ShowWindow(hwnd(window), commands[static_cast<int>(mode)]);
}

bool platform::window_visible(WindowHandle window) {
    return IsWindowVisible(hwnd(window)) != 0;
}

bool platform::window_maximized(WindowHandle window) {
    return IsZoomed(hwnd(window)) != 0;
}

void platform::set_focus(WindowHandle window) {
    SetForegroundWindow(hwnd(window));
    SetFocus(hwnd(window));
}

void platform::set_window_styles(WindowHandle window, uint32_t style, uint32_t ex_style) {
    SetWindowLongA(hwnd(window), GWL_STYLE, static_cast<LONG>(style));
    SetWindowLongA(hwnd(window), GWL_EXSTYLE, static_cast<LONG>(ex_style));
    // Windows caches frame data, so changed styles show fully only after SWP_FRAMECHANGED; the
    // other flags make the zero position and size be ignored.
    SetWindowPos(hwnd(window), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void platform::place_window(WindowHandle window, const WindowRect& r, ZOrder z) {
    // KEEP also selects HWND_NOTOPMOST here, but SWP_NOZORDER below makes the system ignore it.
    HWND after = z == ZOrder::TOPMOST ? HWND_TOPMOST : HWND_NOTOPMOST;
    UINT flags = SWP_NOACTIVATE | (z == ZOrder::KEEP ? SWP_NOZORDER : 0);
    SetWindowPos(hwnd(window), after, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

WindowRect platform::window_rect(WindowHandle window) {
    RECT r{};
    GetWindowRect(hwnd(window), &r);
    return {r.left, r.top, r.right, r.bottom};
}

WindowRect platform::client_rect(WindowHandle window) {
    // Left and top of a client rectangle are 0, so right and bottom are its width and height; a
    // failed call leaves all four at 0.
    RECT r{};
    GetClientRect(hwnd(window), &r);
    return {r.left, r.top, r.right, r.bottom};
}

WindowRect platform::frame_for_client(const WindowRect& client, uint32_t style, uint32_t ex_style) {
    RECT r = {client.left, client.top, client.right, client.bottom};
    // FALSE means no menu bar is allowed for. The rectangle grows outwards, so a client area at
    // 0,0 under a caption gets a negative top.
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
    return {r.left, r.top, r.right, r.bottom};
}

WindowHandle platform::next_visible_overlapped_window(WindowHandle window, int32_t limit) {
    HWND w = hwnd(window);
    // Skipped windows count towards the limit too. The bound also ends the walk if the Z order
    // changes meanwhile and GetWindow keeps meeting the same windows.
    for (int32_t i = 0; i < limit; ++i) {
        w = GetWindow(w, GW_HWNDNEXT);
        if (w == nullptr) return nullptr;
        LONG style = GetWindowLongA(w, GWL_STYLE);
        // WS_CAPTION consists of two bits, one of them WS_BORDER, so both are compared; a plain
        // border alone must not pass as a caption.
        if (IsWindowVisible(w) && GetParent(w) == nullptr && (style & (WS_POPUP | WS_CHILD)) == 0 &&
            (style & WS_CAPTION) == WS_CAPTION)
            return w;
    }
    return nullptr;
}

intptr_t platform::default_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                                       intptr_t lparam) {
    return DefWindowProcA(hwnd(window), message, wparam, lparam);
}

// Returns only when the window's procedure has handled the message; post_message just queues it
// and goes on.
intptr_t platform::send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return SendMessageA(hwnd(window), message, wparam, lparam);
}

void platform::post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    PostMessageA(hwnd(window), message, wparam, lparam);
}

void platform::post_quit(int32_t code) {
    PostQuitMessage(code);
}

namespace {
void copy_message(const MSG& m, WindowMessage& out) {
    out = {m.hwnd, m.message, m.wParam, m.lParam};
}
// The last message taken, whole: dispatching needs its time and position fields too.
MSG g_last;
} // namespace

bool platform::peek_message(WindowMessage& out) {
    // WM_QUIT is taken like any other message, so a true result may carry MSG_QUIT.
    if (!PeekMessageA(&g_last, nullptr, 0, 0, PM_REMOVE)) return false;
    copy_message(g_last, out);
    return true;
}

bool platform::timer_message_pending() {
    // A local message, so that the look ahead leaves g_last intact for a dispatch still to come.
    MSG m;
    return PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE) != 0;
}

void platform::wait_message(WindowMessage& out) {
    BOOL r = GetMessageA(&g_last, nullptr, 0, 0);
    // GetMessage gives 0 for WM_QUIT and -1 for an error; writing WM_QUIT in both cases lets the
    // caller's loop end instead of spinning on a failing queue.
    if (r <= 0) g_last.message = WM_QUIT;
    copy_message(g_last, out);
}

void platform::dispatch_message(const WindowMessage& message) {
    MSG m = g_last;
    m.hwnd = hwnd(message.window);
    m.message = message.message;
    m.wParam = message.wparam;
    m.lParam = message.lparam;
    // Posts a character message for a key press that yields one; it arrives through a later take.
    TranslateMessage(&m);
    DispatchMessageA(&m);
}

bool platform::start_timer(WindowHandle window, uint32_t id, uint32_t period_ms) {
    // Without a callback the ticks arrive as WM_TIMER messages. Starting the same id on the same
    // window again replaces the old period.
    return SetTimer(hwnd(window), id, period_ms, nullptr) != 0;
}

void platform::stop_timer(WindowHandle window, uint32_t id) {
    // A WM_TIMER already in the queue is not removed and can still arrive afterwards.
    KillTimer(hwnd(window), id);
}

void* platform::arrow_cursor() {
    return LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
}

void* platform::load_cursor_resource(int32_t id) {
    return LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
}

void platform::show_cursor(bool show) {
    // Moves a counter, not a switch: after two hides it takes two shows to bring the cursor back.
    ShowCursor(show ? TRUE : FALSE);
}

uint32_t platform::system_color(int32_t kind) {
    return GetSysColor(kind);
}

void* platform::create_brush(uint32_t color) {
    // The caller owns the brush and gives it back through delete_brush.
    return CreateSolidBrush(color);
}

void platform::delete_brush(void* brush) {
    if (brush != nullptr) DeleteObject(static_cast<HBRUSH>(brush));
}

bool platform::key_toggled(int32_t key) {
    // The lowest bit is the toggle state; whether the key is held down is in the highest bit.
    return (GetKeyState(key) & 1) != 0;
}

// A press of the key, as the user would make it, so that the keyboard's own toggle (and its light)
// changes rather than this thread's copy of it.
void platform::set_key_toggle(int32_t key, bool on) {
    if (key_toggled(key) != on) press_key(key);
}

bool platform::activate_keyboard_layout(const char* name) {
    return LoadKeyboardLayoutA(name, KLF_ACTIVATE) != nullptr;
}

bool platform::display_mode(uint32_t index, DisplayMode& out) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // Index 0 makes the system refresh its cached mode list, so an enumeration should begin there
    // and count up.
    if (!EnumDisplaySettingsA(nullptr, index, &dm)) return false;
    out = {static_cast<int32_t>(dm.dmPelsWidth), static_cast<int32_t>(dm.dmPelsHeight),
           static_cast<int32_t>(dm.dmBitsPerPel)};
    return true;
}

bool platform::change_display_mode(const DisplayMode& mode) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmPelsWidth = static_cast<DWORD>(mode.width);
    dm.dmPelsHeight = static_cast<DWORD>(mode.height);
    dm.dmBitsPerPel = static_cast<DWORD>(mode.bits);
    // Only the fields named here are applied; the refresh rate, for one, is left to the system.
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    // CDS_FULLSCREEN makes the change temporary: the user's saved settings stay as they are for
    // restore_display_mode to return to.
    return ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void platform::restore_display_mode() {
    ChangeDisplaySettingsA(nullptr, 0);
}

} // namespace kuvix
