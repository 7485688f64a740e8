// The main window: its class (shared by every window of the program), creation, the window procedure,
// the user's close request, the active flag and the lock-key requests the pump applies.
#pragma once
#include <cstdint>

#include "platform/system.h"
#include "platform/window.h"

namespace kuvix {

constexpr const char* WINDOW_CLASS_NAME = "KuvixProgClass";
constexpr uint32_t MAIN_WINDOW_STYLE = STYLE_OVERLAPPEDWINDOW;
constexpr uint32_t MAIN_WINDOW_EX_STYLE = EXSTYLE_APPWINDOW | EXSTYLE_WINDOWEDGE | EXSTYLE_CONTROLPARENT;
constexpr int32_t STATUS_BAR_ID = 12524;
constexpr int32_t PROGRAM_CURSOR_ID = 4;
constexpr uint32_t PROGRAM_TIMER_ID = 543;
// Windows looked at, in Z order, for the one to bring to the front when the main window closes.
constexpr int32_t NEXT_WINDOW_SEARCH_LIMIT = 100;

enum LockKey { LOCK_NUM, LOCK_CAPS, LOCK_SCROLL, LOCK_INSERT, LOCK_KEY_COUNT };
extern const int32_t LOCK_KEY_CODES[LOCK_KEY_COUNT];

struct MainWindowState {
    WindowHandle handle = nullptr;
    WindowHandle status_bar = nullptr;
    void* arrow_cursor = nullptr;
    void* program_cursor = nullptr;
    // System colours and the brushes of button face, window and highlight.
    uint32_t button_text_color = 0, button_face_color = 0, window_text_color = 0, window_color = 0,
             highlight_color = 0, highlight_text_color = 0;
    void* button_face_brush = nullptr;
    void* window_brush = nullptr;
    void* highlight_brush = nullptr;
    double zoom = 1.0;
    bool closable = true;       // cleared by the program: closing then only sets close_request
    bool close_request = false; // the user asked to close a window that is not closable
    bool active = true;         // the application is active
    bool minimized = false;
    bool shown = false;           // shown once by the first display refresh
    bool status_visible = false;  // the program shows the status bar
    bool status_has_text = false; // the program has set a status text
    bool timer_running = false;
    // Lock-key states the program asked for and the keyboard does not have yet.
    bool lock_pending[LOCK_KEY_COUNT] = {};
    bool lock_on[LOCK_KEY_COUNT] = {};
};

extern MainWindowState g_main_window;

// Map 0's width and height in cells (each at least 1): the playfield map sizes the main window and
// the full-screen mode.
void playfield_map_cells(int32_t& width, int32_t& height);

// The outer rectangle of the main window for a map of map_width x map_height cells shown at zoom:
// the client area at most the screen, grown by frame (the frame around an empty client rectangle) and
// status_height, at most the screen, centred on the full-screen area, never at negative positions.
WindowRect main_window_rect_for(int32_t map_width, int32_t map_height, double zoom, const WindowRect& frame,
                                int32_t status_height, const ScreenMetrics& screen);
// The same for the current map 0, zoom and screen; with_status counts the status bar's height.
WindowRect main_window_rect(bool with_status);

// Start-up: registers the class and creates the hidden main window with its status bar.
bool create_main_window();
// Shows the window and gives it the focus, the first time only.
void show_main_window();
// Shutdown: sends the close message if the window still exists, then stops the timer and frees brushes.
void close_main_window();
void stop_program_timer();
void delete_system_brushes();

// The program asks for a lock key's state; the next pump applies it.
void request_lock_key(LockKey key, bool on);
void apply_lock_key_requests();

// The window procedure of every window of the program.
intptr_t window_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The program's title: the text of the main function's GLOBAL node (empty before loading).
const char* program_title();

// Step 20 of start-up: for a language other than English, the first keyboard layout of the language
// that activates, trying language id + 1024 k as 8 hexadecimal digits while below 6144.
void activate_keyboard_layout(uint32_t language_id, bool (*activate)(const char* name));

} // namespace kuvix
