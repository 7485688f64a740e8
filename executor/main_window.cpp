/*
 * Creates the main window, computes its rectangle from map 0 and the screen, and answers the
 * messages of the windows that share its class. A message is offered to the subsystems first, then
 * to the one handler listed for it, and falls through to default processing if neither takes it.
 * Handlers recognize the main window by g_main_window.handle, which create_main_window sets. That
 * state also holds what is acted on later, such as a close request or a lock key waiting for the
 * next pump.
 */
#include "executor/main_window.h"

#include <cmath>
#include <cstdio>

#include "executor/display_modes.h"
#include "executor/runtime_state.h"
#include "executor/subsystem.h"
#include "foundation/pools.h"
#include "image/loader.h"

namespace kuvix {

MainWindowState g_main_window;

// Must stay in the order of LockKey, because apply_lock_key_requests uses one index for the codes
// and the request arrays.
const int32_t LOCK_KEY_CODES[LOCK_KEY_COUNT] = {KEY_NUMLOCK, KEY_CAPSLOCK, KEY_SCROLLLOCK, KEY_INSERT};

void playfield_map_cells(int32_t& width, int32_t& height) {
    const MapRecord* map = map_pool.get(0).get();
    width = map->width < 1 ? 1 : map->width;
    height = map->height < 1 ? 1 : map->height;
}

// A 20 x 15 map at zoom 1 with a frame of -8, -31, 8, 8, no status bar, a 1920 x 1080 screen and a
// 1920 x 1057 full-screen area gives 656 x 519 pixels, placed at 960 - 328 = 632 and 528 - 259 =
// 269.
WindowRect main_window_rect_for(int32_t map_width, int32_t map_height, double zoom, const WindowRect& frame,
                                int32_t status_height, const ScreenMetrics& screen) {
    auto client = [zoom](int32_t cells, int32_t limit) {
        double pixels = std::ceil(static_cast<double>(cells) * 32.0 * zoom);
        // The comparison is made on the double, since converting one beyond the int32_t range is
        // undefined.
        return pixels > limit ? limit : static_cast<int32_t>(pixels);
    };
    int32_t width = client(map_width, screen.screen_width) + (frame.right - frame.left);
    int32_t height = client(map_height, screen.screen_height) + (frame.bottom - frame.top) + status_height;
    // The client area was limited on its own, so frame and status bar can still push the total
    // past the screen.
    if (width > screen.screen_width) width = screen.screen_width;
    if (height > screen.screen_height) height = screen.screen_height;
    int32_t left = screen.fullscreen_width / 2 - width / 2;
    int32_t top = screen.fullscreen_height / 2 - height / 2;
    // A window taller than the full-screen area would otherwise start above the screen: 528 - 540
    // = -12 for a height of 1080 in the example above.
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    return {left, top, left + width, top + height};
}

WindowRect main_window_rect(bool with_status) {
    int32_t map_width, map_height;
    playfield_map_cells(map_width, map_height);
    WindowRect frame = platform::frame_for_client({0, 0, 0, 0}, MAIN_WINDOW_STYLE, MAIN_WINDOW_EX_STYLE);
    int32_t status_height = 0;
    if (with_status && g_main_window.status_bar != nullptr) {
        WindowRect s = platform::window_rect(g_main_window.status_bar);
        status_height = s.bottom - s.top;
    }
    return main_window_rect_for(map_width, map_height, g_main_window.zoom, frame, status_height,
                                g_runtime.screen);
}

const char* program_title() {
    const Forest& global = g_tree.global;
    // The first matching node decides; with no nodes loaded the loop does not run.
    for (int32_t i = 0; i < global.count; ++i) {
        ProgramTreeNode node = forest_node(global, i);
        if (node.element_id == 47 && node.data_section == SECTION_LOCAL && node.data_index == 0)
            return text_pool.get(node.text_index).chars();
    }
    return "";
}

bool create_main_window() {
    MainWindowState& w = g_main_window;
    w.button_text_color = platform::system_color(COLOR_KIND_BTNTEXT);
    w.button_face_color = platform::system_color(COLOR_KIND_BTNFACE);
    w.window_text_color = platform::system_color(COLOR_KIND_WINDOWTEXT);
    w.window_color = platform::system_color(COLOR_KIND_WINDOW);
    w.highlight_color = platform::system_color(COLOR_KIND_HIGHLIGHT);
    w.highlight_text_color = platform::system_color(COLOR_KIND_HIGHLIGHTTEXT);
    w.button_face_brush = platform::create_brush(w.button_face_color);
    w.window_brush = platform::create_brush(w.window_color);
    w.highlight_brush = platform::create_brush(w.highlight_color);

    platform::register_window_class(WINDOW_CLASS_NAME, window_procedure);
    g_runtime.application_active = true;
    WindowHandle handle =
        platform::create_window(MAIN_WINDOW_EX_STYLE, WINDOW_CLASS_NAME, program_title(), MAIN_WINDOW_STYLE,
                                main_window_rect(w.status_visible), nullptr);
    if (handle == nullptr) return false;
    platform::set_window_data(handle, 0);
    // Messages sent during creation arrive before this assignment, so handlers that ask for the
    // main window do not yet recognize it and pass them on.
    w.handle = handle;
    w.status_bar = platform::create_status_bar(handle, "", STATUS_BAR_ID);
    // The handle stays set on this failure, so close_main_window can still reach the window.
    if (w.status_bar == nullptr) return false;
    w.arrow_cursor = platform::arrow_cursor();
    w.program_cursor = platform::load_cursor_resource(PROGRAM_CURSOR_ID);
    subsystems_display(DisplayEvent::LAYOUT);
    return true;
}

void show_main_window() {
    // refresh_display calls this at each refresh, and the flag keeps later ones from taking the
    // focus back. Without a window the flag stays clear, so a later call can still show it.
    if (g_main_window.shown || g_main_window.handle == nullptr) return;
    g_main_window.shown = true;
    platform::show_window(g_main_window.handle, ShowMode::SHOW);
    platform::set_focus(g_main_window.handle);
}

void close_main_window() {
    if (platform::window_exists(g_main_window.handle))
        platform::send_message(g_main_window.handle, MSG_CLOSE, 0, 0);
}

void stop_program_timer() {
    if (!g_main_window.timer_running) return;
    platform::stop_timer(g_main_window.handle, PROGRAM_TIMER_ID);
    g_main_window.timer_running = false;
}

void delete_system_brushes() {
    for (void** brush :
         {&g_main_window.button_face_brush, &g_main_window.window_brush, &g_main_window.highlight_brush}) {
        platform::delete_brush(*brush);
        *brush = nullptr;
    }
}

// Two requests for the same key before the next pump leave only the last one.
void request_lock_key(LockKey key, bool on) {
    g_main_window.lock_on[key] = on;
    g_main_window.lock_pending[key] = true;
}

void apply_lock_key_requests() {
    for (int k = 0; k < LOCK_KEY_COUNT; ++k) {
        if (!g_main_window.lock_pending[k]) continue;
        platform::set_key_toggle(LOCK_KEY_CODES[k], g_main_window.lock_on[k]);
        // Each request is applied once, so the user can toggle the key afterwards without having
        // it forced back.
        g_main_window.lock_pending[k] = false;
    }
}

void activate_keyboard_layout(uint32_t language_id, bool (*activate)(const char* name)) {
    // Language id 7 tries 7, 1031, 2055, 3079, 4103 and 5127, that is "00000007", "00000407" and
    // so on up to "00001407". An id of 6144 or more tries nothing.
    for (uint32_t value = language_id; value < 6144; value += 1024) {
        char name[9];
        std::snprintf(name, sizeof name, "%08X", value);
        if (activate(name)) return;
    }
}

// The window procedure: one handler per message; false from a handler means default processing.
namespace {

// The result counts only if the handler returns true; window_procedure starts it at 0, so a
// handler sets it only for another answer.
struct Call {
    WindowHandle window;
    bool main; // the main window (entry 0 of the window table)
    uintptr_t wparam;
    intptr_t lparam;
    intptr_t result;
};

using Handler = bool (*)(Call& call);

bool on_close(Call& c) {
    if (!c.main) return false; // the program's other windows belong to the window table
    if (!g_main_window.closable) {
        g_main_window.close_request = true;
        return true;
    }
    // The search needs the window still in its place in the Z order, so it comes before quitting.
    // Since the message is then reported as handled, default processing does not destroy the
    // window; the quit message ends the program through the pump.
    WindowHandle next = platform::next_visible_overlapped_window(c.window, NEXT_WINDOW_SEARCH_LIMIT);
    if (next != nullptr) g_runtime.previous_foreground = next;
    platform::post_quit(0);
    return true;
}

bool on_activate_app(Call& c) {
    g_runtime.application_active = c.wparam != 0;
    full_screen_activate(c.wparam != 0);
    return false;
}

bool on_move_or_sizing(Call& c) {
    if (!c.main) return false;
    subsystems_display(DisplayEvent::LAYOUT);
    subsystems_display(DisplayEvent::RESIZED);
    return false;
}

bool on_size(Call& c) {
    if (!c.main) return false;
    // Updated before the subsystems are notified, so that they see the new state.
    g_main_window.minimized = c.wparam == SIZE_KIND_MINIMIZED;
    return on_move_or_sizing(c);
}

// The playfield covers the whole client area: erasing would only flicker.
bool on_erase_background(Call& c) {
    if (!c.main) return false;
    c.result = 1;
    return true;
}

// Claims the message for the main window with result 0; other windows get the default focus
// handling.
bool on_set_focus(Call& c) {
    return c.main;
}

bool on_system_command(Call& c) {
    // The system uses the low four bits of this parameter internally, so they are masked off
    // before comparing.
    if ((c.wparam & 0xFFF0) != SYSCOMMAND_SCREENSAVE || !g_full_screen.active) return false;
    c.result = 0; // no screen saver over a full-screen program
    return true;
}

bool on_display_change(Call&) {
    ScreenMetrics m = platform::screen_metrics();
    g_runtime.screen = m;
    g_runtime.half_fullscreen_width = m.fullscreen_width / 2;
    g_runtime.half_fullscreen_height = m.fullscreen_height / 2;
    // In full-screen mode the code in display_modes.cpp that changes the mode sends RESTART_VIEW
    // itself.
    if (!g_full_screen.active) subsystems_display(DisplayEvent::RESTART_VIEW);
    return false;
}

struct HandlerRow {
    uint32_t message;
    Handler handler;
};

// One row per message: window_procedure stops at the first match, so a second row for the same
// message would not be reached.
const HandlerRow HANDLERS[] = {
    {MSG_CLOSE, on_close},
    {MSG_ACTIVATEAPP, on_activate_app},
    {MSG_MOVE, on_move_or_sizing},
    {MSG_SIZING, on_move_or_sizing},
    {MSG_SIZE, on_size},
    {MSG_ERASEBKGND, on_erase_background},
    {MSG_SETFOCUS, on_set_focus},
    {MSG_SYSCOMMAND, on_system_command},
    {MSG_DISPLAYCHANGE, on_display_change},
};

} // namespace

intptr_t window_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    intptr_t result = 0;
    if (subsystems_window_message({window, message, wparam, lparam}, &result)) return result;
    for (const HandlerRow& row : HANDLERS) {
        if (row.message != message) continue;
        // The null test matters before creation, when g_main_window.handle is null too and a null
        // window would pass for the main one.
        Call call{window, window != nullptr && window == g_main_window.handle, wparam, lparam, 0};
        if (row.handler(call)) return call.result;
        break;
    }
    return platform::default_window_proc(window, message, wparam, lparam);
}

} // namespace kuvix
