// Host stand-in for the window system: windows are records, the queue is a list, and the timer is
// the real steady clock (a blocked wait sleeps until the next period has passed).
#include "platform/window.h"
#include "platform/host_input.h"
#include "platform/host_window.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace kuvix {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps windows, classes, timers and messages in plain lists, with a pointer to the window's
// record as its handle. A message loop takes messages through peek_message or wait_message, and
// dispatch_message hands each to the window procedure copied from the class at creation. Posted
// messages come first, then a pending quit, then due timers. Destroying a window only marks its
// record dead; the record is freed by host_reset_windows, after which no old handle may be used.
struct HostWindow {
    WindowProc proc;
    int32_t data = 0;
    uint32_t style = 0, ex_style = 0;
    bool visible = false, maximized = false, alive = true;
    WindowRect rect{};
    WindowHandle parent = nullptr;
};

struct HostClass {
    std::string name;
    WindowProc proc;
};

struct HostTimer {
    WindowHandle window;
    uint32_t id;
    Clock::duration period;
    // The earliest time of the next message; moved on only when a message is really taken.
    Clock::time_point due;
};

std::vector<HostClass> g_classes;
std::vector<HostWindow*> g_windows;
std::deque<WindowMessage> g_queue;
std::vector<HostTimer> g_timers;
// Kept outside the queue so that messages already posted, even after the quit, are delivered
// before it.
bool g_quit_posted = false;
int32_t g_quit_code = 0;
bool g_toggles[256];
std::vector<DisplayMode> g_modes = {{640, 480, 8},  {640, 480, 16},  {640, 480, 32}, {800, 600, 16},
                                    {800, 600, 32}, {1024, 768, 16}, {1024, 768, 32}};
// Asked only about listed modes; null accepts them all.
bool (*g_switch_accepts)(const DisplayMode&) = nullptr;
DisplayMode g_current_mode{};

HostWindow* host(WindowHandle w) {
    return static_cast<HostWindow*>(w);
}

// A timer message is made when the queue holds nothing else and a period has passed.
bool take_due_timer(WindowMessage& out, bool remove) {
    Clock::time_point now = Clock::now();
    for (HostTimer& t : g_timers) {
        if (t.due <= now) {
            // Counted from now, not from the old due time, so missed periods merge into one
            // message: with a 50 ms period due at 100 and taken at 260, the next is due at 310.
            if (remove) t.due = now + t.period;
            out = {t.window, MSG_TIMER, t.id, 0};
            return true;
        }
    }
    return false;
}

} // namespace

void host_set_display_modes(const DisplayMode* modes, int32_t count) {
    g_modes.assign(modes, modes + count);
}
void host_set_display_switch_accepts(bool (*accepts)(const DisplayMode&)) {
    g_switch_accepts = accepts;
}
DisplayMode host_current_display_mode() {
    return g_current_mode;
}

// Frees the dead windows' records too. The display mode list, the switch callback and the current
// mode are kept.
void host_reset_windows() {
    for (HostWindow* w : g_windows) delete w;
    g_windows.clear();
    g_classes.clear();
    g_queue.clear();
    g_timers.clear();
    g_quit_posted = false;
    std::memset(g_toggles, 0, sizeof g_toggles);
    g_host_input = HostInput{};
}

// The name is copied and must be new; a second registration fails and leaves the first procedure
// in place.
bool platform::register_window_class(const char* name, WindowProc proc) {
    for (const HostClass& c : g_classes)
        if (c.name == name) return false;
    g_classes.push_back({name, proc});
    return true;
}

// Fails with null for an unregistered class. The procedure is not called during creation, so no
// creation message arrives.
WindowHandle platform::create_window(uint32_t ex_style, const char* class_name, const char*, uint32_t style,
                                     const WindowRect& rect, WindowHandle parent) {
    for (const HostClass& c : g_classes) {
        if (c.name != class_name) continue;
        HostWindow* w = new HostWindow{c.proc};
        w->style = style;
        w->ex_style = ex_style;
        w->visible = (style & STYLE_VISIBLE) != 0;
        w->rect = rect;
        w->parent = parent;
        g_windows.push_back(w);
        return w;
    }
    return nullptr;
}

// Needs no registered class, as it gets the default procedure directly. The id is kept in the
// window's data value, where window_data reads it and set_window_data would overwrite it.
WindowHandle platform::create_status_bar(WindowHandle parent, const char*, int32_t id) {
    HostWindow* w = new HostWindow{platform::default_window_proc};
    w->style = STYLE_CHILD;
    w->data = id;
    w->rect = {0, 0, 0, 20};
    w->parent = parent;
    g_windows.push_back(w);
    return w;
}

void platform::destroy_window(WindowHandle window) {
    // The record stays in the list, so a later window cannot get the same address and be mistaken
    // for this one. No message is sent to the window.
    if (platform::window_exists(window)) host(window)->alive = false;
}

// Compares the handle with the list before reading through it, so null or an unknown pointer
// simply gives false. The other accessors read the record directly and need a handle from a create
// call.
bool platform::window_exists(WindowHandle window) {
    for (HostWindow* w : g_windows)
        if (w == window) return w->alive;
    return false;
}

int32_t platform::window_data(WindowHandle window) {
    return host(window)->data;
}
void platform::set_window_data(WindowHandle window, int32_t value) {
    host(window)->data = value;
}

void platform::show_window(WindowHandle window, ShowMode mode) {
    HostWindow* w = host(window);
    // Hiding or minimizing leaves the maximized flag alone; only RESTORE clears it.
    w->visible = mode != ShowMode::HIDE && mode != ShowMode::MINIMIZE;
    if (mode == ShowMode::MAXIMIZE) w->maximized = true;
    if (mode == ShowMode::RESTORE) w->maximized = false;
}

bool platform::window_visible(WindowHandle window) {
    return host(window)->visible;
}
bool platform::window_maximized(WindowHandle window) {
    return host(window)->maximized;
}
void platform::set_focus(WindowHandle) {}

void platform::set_window_styles(WindowHandle window, uint32_t style, uint32_t ex_style) {
    host(window)->style = style;
    host(window)->ex_style = ex_style;
    // The style bit decides visibility anew: a window shown by show_window becomes hidden if the
    // new style lacks STYLE_VISIBLE.
    host(window)->visible = (style & STYLE_VISIBLE) != 0;
}

void platform::place_window(WindowHandle window, const WindowRect& rect, ZOrder) {
    host(window)->rect = rect;
}
WindowRect platform::window_rect(WindowHandle window) {
    return host(window)->rect;
}

// The client area is what the frame of frame_for_client leaves.
WindowRect platform::client_rect(WindowHandle window) {
    const WindowRect& r = host(window)->rect;
    // Framing an empty rectangle gives the frame's total thickness, 8 across and 27 down for a
    // framed style. A framed window of 648 x 507 thus has a client area of 640 x 480; a window
    // smaller than its frame gets 0, not a negative size.
    WindowRect frame = platform::frame_for_client({0, 0, 0, 0}, host(window)->style, host(window)->ex_style);
    int32_t width = r.right - r.left - (frame.right - frame.left);
    int32_t height = r.bottom - r.top - (frame.bottom - frame.top);
    return {0, 0, width < 0 ? 0 : width, height < 0 ? 0 : height};
}

// A fixed frame: 4 pixels at the sides and the bottom, 23 on top (caption) for framed styles.
WindowRect platform::frame_for_client(const WindowRect& c, uint32_t style, uint32_t) {
    // Any one bit of the combined style is enough for the frame.
    if ((style & STYLE_OVERLAPPEDWINDOW) == 0) return c;
    return {c.left - 4, c.top - 23, c.right + 4, c.bottom + 4};
}

WindowHandle platform::next_visible_overlapped_window(WindowHandle, int32_t) {
    return nullptr;
}

intptr_t platform::default_window_proc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
    // A window procedure that handles MSG_CLOSE itself and does not pass it on here keeps its
    // window open.
    if (message == MSG_CLOSE) platform::destroy_window(window);
    return 0;
}

// Calls the procedure at once, bypassing the queue, and returns its result. Dispatching comes
// through here as well, so messages still queued for a destroyed window are dropped with 0.
intptr_t platform::send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (!platform::window_exists(window)) return 0;
    return host(window)->proc(window, message, wparam, lparam);
}

void platform::post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    g_queue.push_back({window, message, wparam, lparam});
}

void platform::post_quit(int32_t code) {
    g_quit_posted = true;
    g_quit_code = code;
}

bool platform::peek_message(WindowMessage& out) {
    if (!g_queue.empty()) {
        out = g_queue.front();
        g_queue.pop_front();
        return true;
    }
    if (g_quit_posted) {
        // Cleared as it is handed out, so one post_quit gives one MSG_QUIT.
        g_quit_posted = false;
        out = {nullptr, MSG_QUIT, static_cast<uintptr_t>(g_quit_code), 0};
        return true;
    }
    return take_due_timer(out, true);
}

// Looks without rescheduling, so the same timer is still due for the next peek_message. It does
// not consider the queue or a pending quit.
bool platform::timer_message_pending() {
    WindowMessage m;
    return take_due_timer(m, false);
}

void platform::wait_message(WindowMessage& out) {
    while (!platform::peek_message(out)) {
        // With the queue empty, no quit pending and no timer, sleeping would never end, as only
        // this thread's own calls add messages here; a quit with code 0 ends the caller's loop
        // instead.
        if (g_timers.empty()) {
            out = {nullptr, MSG_QUIT, 0, 0}; // nothing could ever arrive
            return;
        }
        // Sleeps until the earliest due time of all timers, then peeks again; the loop covers a
        // timer that is not yet due on waking.
        Clock::time_point next = g_timers[0].due;
        for (const HostTimer& t : g_timers)
            if (t.due < next) next = t.due;
        std::this_thread::sleep_until(next);
    }
}

void platform::dispatch_message(const WindowMessage& m) {
    platform::send_message(m.window, m.message, m.wparam, m.lparam);
}

bool platform::start_timer(WindowHandle window, uint32_t id, uint32_t period_ms) {
    // Starting the same window and id again replaces the timer, so each pair is listed once and
    // stop_timer can return at the first match. The first message comes a full period from now.
    platform::stop_timer(window, id);
    auto period = std::chrono::milliseconds(period_ms);
    g_timers.push_back({window, id, period, Clock::now() + period});
    return true;
}

void platform::stop_timer(WindowHandle window, uint32_t id) {
    for (size_t i = 0; i < g_timers.size(); ++i) {
        if (g_timers[i].window == window && g_timers[i].id == id) {
            g_timers.erase(g_timers.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

void* platform::arrow_cursor() {
    // Only the address matters: the same non-null token on each call, owned here and never to be
    // freed.
    static int arrow;
    return &arrow;
}
void* platform::load_cursor_resource(int32_t) {
    static int cursor;
    return &cursor;
}
void platform::show_cursor(bool) {}

uint32_t platform::system_color(int32_t kind) {
    // Gives each kind its own value, so that tests can tell them apart: kind 5 is 0x00C0C0C5.
    return 0x00C0C0C0u + static_cast<uint32_t>(kind);
}
void* platform::create_brush(uint32_t) {
    // A separate allocation for each brush, which the caller must give back through delete_brush.
    return new int(0);
}
void platform::delete_brush(void* brush) {
    delete static_cast<int*>(brush);
}

bool platform::key_toggled(int32_t key) {
    // The mask keeps any key code inside the 256 entries.
    return g_toggles[key & 0xFF];
}
// As on the real keyboard, a change of the toggle is a press of the key.
void platform::set_key_toggle(int32_t key, bool on) {
    if (g_toggles[key & 0xFF] == on) return;
    g_toggles[key & 0xFF] = on;
    ++g_host_input.presses[key & 0xFF];
}

bool platform::activate_keyboard_layout(const char*) {
    return false;
}

// Callers can list the modes by counting index up from 0 until this returns false; out is then
// left untouched.
bool platform::display_mode(uint32_t index, DisplayMode& out) {
    if (index >= g_modes.size()) return false;
    out = g_modes[index];
    return true;
}

bool platform::change_display_mode(const DisplayMode& mode) {
    bool listed = false;
    for (const DisplayMode& m : g_modes) listed |= m == mode;
    // A refused switch leaves the current mode as it was.
    if (!listed || (g_switch_accepts != nullptr && !g_switch_accepts(mode))) return false;
    g_current_mode = mode;
    return true;
}

void platform::restore_display_mode() {
    // Back to the zeroed mode of the start, which stands for no switch in effect.
    g_current_mode = {};
}

} // namespace kuvix
