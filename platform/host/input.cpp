// Host stand-ins: the pointer, keys and joysticks are what the tests set in g_host_input.
#include "platform/host_input.h"

namespace kuvix {

HostInput g_host_input;

bool platform::cursor_screen_position(int32_t& x, int32_t& y) {
    if (!g_host_input.cursor_known) return false;
    x = g_host_input.cursor_x, y = g_host_input.cursor_y;
    return true;
}

void platform::move_cursor_to(int32_t x, int32_t y) {
    g_host_input.cursor_x = x, g_host_input.cursor_y = y;
    ++g_host_input.moves;
}

// Client areas sit at their window's top-left corner.
bool platform::map_point(WindowHandle from, WindowHandle to, int32_t& x, int32_t& y) {
    if (from != nullptr) {
        WindowRect r = window_rect(from);
        x += r.left, y += r.top;
    }
    if (to != nullptr) {
        WindowRect r = window_rect(to);
        x -= r.left, y -= r.top;
    }
    return true;
}

bool platform::key_down(int32_t key) {
    return g_host_input.down[key & 0xFF];
}

void platform::press_key(int32_t key) {
    set_key_toggle(key, !key_toggled(key)); // counts the press
}

bool platform::own_input_message() {
    return g_host_input.own_input;
}

bool platform::joystick_read(int32_t n, JoystickReading& out) {
    if (n < 0 || n > 3) return false;
    ++g_host_input.joystick_queries[n];
    if (!g_host_input.joystick_present[n]) return false;
    out = g_host_input.joystick[n];
    return true;
}

} // namespace kuvix
