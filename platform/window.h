// Windows, the message queue, the program timer, display modes and the keyboard layout: thin wrappers
// over the window system. Message numbers, styles and codes are the window system's own values.
#pragma once
#include <cstdint>

namespace kuvix {

using WindowHandle = void*;
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

struct WindowMessage {
    WindowHandle window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

struct WindowRect {
    int32_t left, top, right, bottom;
};

struct DisplayMode {
    int32_t width, height, bits;
    bool operator==(const DisplayMode&) const = default;
};

// Messages.
constexpr uint32_t MSG_DESTROY = 0x0002;
constexpr uint32_t MSG_MOVE = 0x0003;
constexpr uint32_t MSG_SIZE = 0x0005;
constexpr uint32_t MSG_SETFOCUS = 0x0007;
constexpr uint32_t MSG_PAINT = 0x000F;
constexpr uint32_t MSG_CLOSE = 0x0010;
constexpr uint32_t MSG_QUIT = 0x0012;
constexpr uint32_t MSG_ERASEBKGND = 0x0014;
constexpr uint32_t MSG_ACTIVATEAPP = 0x001C;
constexpr uint32_t MSG_SETCURSOR = 0x0020;
constexpr uint32_t MSG_DISPLAYCHANGE = 0x007E;
constexpr uint32_t MSG_KEYDOWN = 0x0100;
constexpr uint32_t MSG_KEYUP = 0x0101;
constexpr uint32_t MSG_SYSKEYDOWN = 0x0104;
constexpr uint32_t MSG_SYSKEYUP = 0x0105;
constexpr uint32_t MSG_SYSCOMMAND = 0x0112;
constexpr uint32_t MSG_TIMER = 0x0113;
constexpr uint32_t MSG_SIZING = 0x0214;

constexpr uintptr_t SYSCOMMAND_SCREENSAVE = 0xF140;
constexpr uintptr_t SIZE_KIND_MINIMIZED = 1;

// Styles.
constexpr uint32_t STYLE_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t STYLE_POPUP = 0x80000000;
constexpr uint32_t STYLE_VISIBLE = 0x10000000;
constexpr uint32_t STYLE_CHILD = 0x40000000;
constexpr uint32_t EXSTYLE_WINDOWEDGE = 0x00000100;
constexpr uint32_t EXSTYLE_CONTROLPARENT = 0x00010000;
constexpr uint32_t EXSTYLE_APPWINDOW = 0x00040000;

// Virtual keys the run-time itself names.
constexpr int32_t KEY_PAUSE = 19;
constexpr int32_t KEY_CAPSLOCK = 20;
constexpr int32_t KEY_INSERT = 45;
constexpr int32_t KEY_NUMLOCK = 144;
constexpr int32_t KEY_SCROLLLOCK = 145;

// System colours.
constexpr int32_t COLOR_KIND_WINDOW = 5;
constexpr int32_t COLOR_KIND_WINDOWTEXT = 8;
constexpr int32_t COLOR_KIND_HIGHLIGHT = 13;
constexpr int32_t COLOR_KIND_HIGHLIGHTTEXT = 14;
constexpr int32_t COLOR_KIND_BTNFACE = 15;
constexpr int32_t COLOR_KIND_BTNTEXT = 18;

enum class ShowMode { HIDE, SHOW, MAXIMIZE, MINIMIZE, RESTORE };
enum class ZOrder { KEEP, TOPMOST, NOT_TOPMOST };

// The class of every window of the program: redraw on size changes, double-clicks, 4 bytes of window
// data, the executable's icon 1, the arrow cursor, no background brush.
namespace platform {

bool register_window_class(const char* name, WindowProc proc);

// A window of a registered class (hidden unless the style says visible); nullptr on failure.
WindowHandle create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style,
                           const WindowRect& rect, WindowHandle parent);
// A status bar with a size grip, created hidden as a child of parent; nullptr on failure.
WindowHandle create_status_bar(WindowHandle parent, const char* text, int32_t id);
void destroy_window(WindowHandle window);
bool window_exists(WindowHandle window);

int32_t window_data(WindowHandle window);
void set_window_data(WindowHandle window, int32_t value);

void show_window(WindowHandle window, ShowMode mode);
bool window_visible(WindowHandle window);
bool window_maximized(WindowHandle window);
void set_focus(WindowHandle window);
void set_window_styles(WindowHandle window, uint32_t style, uint32_t ex_style);
void place_window(WindowHandle window, const WindowRect& rect, ZOrder z);
WindowRect window_rect(WindowHandle window); // outer rectangle in screen coordinates
WindowRect client_rect(WindowHandle window);

// The outer rectangle of a window whose client area is client, for these styles.
WindowRect frame_for_client(const WindowRect& client, uint32_t style, uint32_t ex_style);

// The next visible top-level overlapped window after window in Z order, looking at most limit windows.
WindowHandle next_visible_overlapped_window(WindowHandle window, int32_t limit);

// Messages of the calling thread.
intptr_t default_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void post_quit(int32_t code);
// Takes the next pending message; false when there is none.
bool peek_message(WindowMessage& out);
// Whether a timer message is waiting (it stays in the queue).
bool timer_message_pending();
// Blocks for the next message; the quit message (or a broken queue) comes back as MSG_QUIT.
void wait_message(WindowMessage& out);
void dispatch_message(const WindowMessage& message);

// The periodic timer of a window.
bool start_timer(WindowHandle window, uint32_t id, uint32_t period_ms);
void stop_timer(WindowHandle window, uint32_t id);

// Cursors: the system's arrow, a cursor resource of the executable, and the cursor's display count.
void* arrow_cursor();
void* load_cursor_resource(int32_t id);
void show_cursor(bool show);

// System colours (0x00BBGGRR) and solid brushes.
uint32_t system_color(int32_t kind);
void* create_brush(uint32_t color);
void delete_brush(void* brush);

// The thread's keyboard state: the toggle state of a key, and setting it.
bool key_toggled(int32_t key);
void set_key_toggle(int32_t key, bool on);

// Loads and activates a keyboard layout named by 8 hexadecimal digits; false when none is loaded.
bool activate_keyboard_layout(const char* name);

// The display's modes by index in enumeration order (false past the last), switching the whole display
// to one of them, and going back to the mode of the user's settings.
bool display_mode(uint32_t index, DisplayMode& out);
bool change_display_mode(const DisplayMode& mode);
void restore_display_mode();
} // namespace platform

} // namespace kuvix
