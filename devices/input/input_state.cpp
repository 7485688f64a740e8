/*
 * Keeps the current state of the keyboard, mouse and joysticks in g_input, fed by window messages
 * and by polling. input_filter records key presses, characters and mouse messages;
 * input_window_message drops held keys and buttons when the focus or the active application
 * changes. Each input_tick reopens the polling: the cursor is then asked for only if no mouse
 * message brought a position, and a joystick only when its state is first wanted in that tick.
 * Mouse positions arrive as pixels of a reference window, with y pointing down, and are converted
 * to units of 32 pixels with y pointing up.
 */
#include "devices/input/input_state.h"

#include <cmath>

#include "devices/controls/program_windows.h"
#include "executor/display_modes.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "foundation/integers.h"
#include "graphics/playfield_view.h"

namespace kuvix {

InputState g_input;

namespace {

constexpr double CELL = 32.0;
// Pixel positions set by a program stay this far from zero, so that moving them between windows
// cannot overflow.
constexpr double PIXEL_LIMIT = 1 << 24;

// The keys of the numeric keypad with Num Lock off, and the codes they have with it on.
struct KeypadKey {
    int32_t key, code;
};
// The extended flag tells the separate navigation keys from the keypad, so only the keypad is
// mapped here: 36 from the keypad becomes 103, while 36 from the separate Home key stays 36.
constexpr KeypadKey KEYPAD_KEYS[] = {{12, 101}, {33, 105}, {34, 99}, {35, 97}, {36, 103}, {37, 100},
                                     {38, 104}, {39, 102}, {40, 98}, {45, 96}, {46, 110}};

int32_t lock_index(int32_t code) {
    for (int32_t k = 0; k < LOCK_KEY_COUNT; ++k)
        if (LOCK_KEY_CODES[k] == code) return k;
    return -1;
}

// The lock states from the keyboard, except those the program set and the keyboard has not taken yet.
void read_lock_state(int32_t k) {
    if (!g_main_window.lock_pending[k]) g_main_window.lock_on[k] = platform::key_toggled(LOCK_KEY_CODES[k]);
}

// A held key repeats its press message. The test for an already held key keeps held_count equal to
// the number of true entries, which key_test(0) depends on.
void hold(int32_t code) {
    if (code < 0 || code > 255 || g_input.held[code]) return;
    g_input.held[code] = true;
    ++g_input.held_count;
}
// A release without a recorded press is ignored, for example that of the key that ended a pause;
// otherwise the count would fall too low.
void release(int32_t code) {
    if (code < 0 || code > 255 || !g_input.held[code]) return;
    g_input.held[code] = false;
    --g_input.held_count;
}

// In a key message, bits 16 to 23 of lparam hold the scan code and bit 24 the extended flag.
int32_t message_key_code(const WindowMessage& m) {
    uint32_t scan = static_cast<uint32_t>(m.lparam >> 16) & 0xFF;
    bool extended = ((m.lparam >> 24) & 1) != 0;
    return translate_key(static_cast<int32_t>(m.wparam & 0xFFFF), scan, extended);
}

bool swallowed_key(int32_t code) {
    return code == KEY_ALT || code == KEY_F10; // they would open the system menu
}

bool key_down(const WindowMessage& m) {
    // Alt+Enter is tested first and on the raw key code, so it works during a pause, with either
    // Enter key, and never reaches the key ring.
    if (m.message == MSG_SYSKEYDOWN && m.wparam == KEY_ENTER) {
        if (g_full_screen.active)
            full_screen_leave();
        else
            full_screen_enter();
        return true;
    }
    int32_t code = message_key_code(m);
    if (paused) {
        paused = false; // the press that ends a pause does nothing else
        return true;
    }
    // Pause is neither stored in the ring nor marked as held; key_test reports it from the paused
    // flag.
    if (code == KEY_PAUSE) {
        paused = true;
        return true;
    }
    int32_t lock = lock_index(code);
    if (lock >= 0) read_lock_state(lock);
    // Remembers whether Ctrl was down before this press. If it was, a right Alt that follows
    // leaves it held.
    if (code == KEY_CTRL) g_input.ctrl_was_held = g_input.held[KEY_CTRL];
    // AltGr comes as a left Ctrl press, then the right Alt: the Ctrl was never the user's.
    if (code == KEY_RIGHT_ALT && g_input.keys.take_back(KEY_CTRL) && !g_input.ctrl_was_held)
        release(KEY_CTRL);
    if (code < 1 || code > 255) return false; // not a key (0 would read as an empty buffer)
    // hold ignores repeats but the ring doesn't, so a key kept down goes on delivering codes.
    hold(code);
    g_input.keys.put(static_cast<uint8_t>(code));
    // Decided only after the key is recorded, so the program still sees Alt and F10.
    return swallowed_key(code);
}

bool key_up(const WindowMessage& m) {
    int32_t code = message_key_code(m);
    release(code);
    // Of two Shift keys released, the window system may report only one.
    if ((code == KEY_SHIFT || code == KEY_RIGHT_SHIFT) && !platform::key_down(KEY_SHIFT)) {
        release(KEY_SHIFT);
        release(KEY_RIGHT_SHIFT);
    }
    return swallowed_key(code);
}

// The cast to a signed 16-bit value keeps positions left of or above the origin negative: 0xFFFF
// gives -1, not 65535.
int32_t low_word(intptr_t lparam) {
    return static_cast<int16_t>(lparam & 0xFFFF);
}
int32_t high_word(intptr_t lparam) {
    return static_cast<int16_t>((lparam >> 16) & 0xFFFF);
}

// A mouse message's position in the reference window: client messages carry their window's client
// coordinates, non-client ones screen coordinates.
void take_position(const WindowMessage& m, bool client) {
    int32_t x = low_word(m.lparam), y = high_word(m.lparam);
    // When the mapping fails, the old position stays and position_received isn't set, so
    // input_queue_empty may still fetch one in this tick.
    if (!platform::map_point(client ? m.window : nullptr, mouse_reference_window(), x, y)) return;
    mouse_set_pixels(x, y);
    g_input.position_received = true;
}

void client_mouse(const WindowMessage& m) {
    switch (m.message) {
    // The second press of a double click comes as this message instead of a button-down, so it
    // must fall through to count as a click too.
    case MSG_LBUTTONDBLCLK: g_input.left.double_clicked = true; [[fallthrough]];
    case MSG_LBUTTONDOWN: g_input.left.clicked = true; break;
    case MSG_RBUTTONDBLCLK: g_input.right.double_clicked = true; [[fallthrough]];
    case MSG_RBUTTONDOWN: g_input.right.clicked = true; break;
    default: break;
    }
    // Every client mouse message, even a plain move, carries the button state, so a release that
    // went unseen is corrected by the next one.
    g_input.left.held = (m.wparam & MOUSE_BUTTON_LEFT) != 0;
    g_input.right.held = (m.wparam & MOUSE_BUTTON_RIGHT) != 0;
    take_position(m, true);
}

// For non-client messages wparam holds the part of the frame that was hit, not the buttons. Only a
// release is therefore taken over, for a button pressed inside and let go over the frame.
void frame_mouse(const WindowMessage& m) {
    if (m.message == MSG_NCLBUTTONUP) g_input.left.held = false;
    if (m.message == MSG_NCRBUTTONUP) g_input.right.held = false;
    take_position(m, false);
}

// The playfield's height in client pixels: the display's, else map 0's at the display's zoom.
double playfield_height(double zoom) {
    if (g_playfield_view.height > 0) return g_playfield_view.height;
    int32_t columns, rows;
    playfield_map_cells(columns, rows);
    // Ten rows at zoom 2 make 10 * 32 * 2 = 640 pixels.
    return rows * CELL * zoom;
}

// Falls back to 1 while no zoom is set, which also keeps the conversions from dividing by 0.
double view_zoom() {
    return g_playfield_view.zoom > 0 ? g_playfield_view.zoom : 1.0;
}

double clamp_pixel(double value) {
    if (!(value > -PIXEL_LIMIT)) return -PIXEL_LIMIT; // not-a-number too
    return value < PIXEL_LIMIT ? value : PIXEL_LIMIT;
}

} // namespace

int32_t translate_key(int32_t key, uint32_t scan, bool extended) {
    // The two Shift keys share one key code and are told apart by their scan code, so this comes
    // before the extended test.
    if (key == KEY_SHIFT) return scan == SCAN_RIGHT_SHIFT ? KEY_RIGHT_SHIFT : KEY_SHIFT;
    if (extended) {
        if (key == KEY_ENTER) return KEY_PAD_ENTER;
        if (key == KEY_CTRL) return KEY_RIGHT_CTRL;
        if (key == KEY_ALT) return KEY_RIGHT_ALT;
        return key;
    }
    // With Num Lock on, the keypad already sends the codes of the right-hand column; these aren't
    // in the list and pass unchanged, like ordinary keys.
    for (const KeypadKey& k : KEYPAD_KEYS)
        if (k.key == key) return k.code;
    return key;
}

// True means the message is used up here. Mouse and character messages are only observed and
// always go on.
bool input_filter(const WindowMessage& m) {
    switch (m.message) {
    case MSG_KEYDOWN:
    case MSG_SYSKEYDOWN:
    case MSG_KEYUP:
    case MSG_SYSKEYUP:
        // The run-time's own presses of the lock keys change only the lock state.
        if (platform::own_input_message()) {
            int32_t lock = lock_index(message_key_code(m));
            if (lock >= 0) read_lock_state(lock);
            return true;
        }
        return m.message == MSG_KEYDOWN || m.message == MSG_SYSKEYDOWN ? key_down(m) : key_up(m);
    // Characters arrive in messages of their own, apart from the key presses, so the two rings
    // fill independently.
    case MSG_CHAR:
    case MSG_SYSCHAR: g_input.chars.put(static_cast<char>(m.wparam & 0xFF)); return false;
    case MSG_MOUSEMOVE:
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONUP:
    case MSG_LBUTTONDBLCLK:
    case MSG_RBUTTONDOWN:
    case MSG_RBUTTONUP:
    case MSG_RBUTTONDBLCLK: client_mouse(m); return false;
    case MSG_NCMOUSEMOVE:
    case MSG_NCLBUTTONDOWN:
    case MSG_NCLBUTTONUP:
    case MSG_NCLBUTTONDBLCLK:
    case MSG_NCRBUTTONDOWN:
    case MSG_NCRBUTTONUP:
    case MSG_NCRBUTTONDBLCLK: frame_mouse(m); return false;
    default: return false;
    }
}

bool input_window_message(const WindowMessage& m, intptr_t*) {
    if (m.message == MSG_SETFOCUS && m.window != nullptr && m.window == g_main_window.handle) {
        // Keys let go while another window had the focus sent their release there, and would seem
        // held for ever. Flags and count must be cleared together. The lock keys may have changed
        // meanwhile too, so they are read again.
        for (bool& h : g_input.held) h = false;
        g_input.held_count = 0;
        for (int32_t k = 0; k < LOCK_KEY_COUNT; ++k) read_lock_state(k);
    } else if (m.message == MSG_ACTIVATEAPP) {
        // A button may be let go over another application, which would get the release. Clicks not
        // yet read are kept.
        g_input.left.held = g_input.right.held = false;
    }
    return false;
}

void input_tick() {
    for (JoystickState& j : g_input.joysticks) {
        j.read_this_tick = false;
        // Counts down the pause after a failed read. Set to N in one tick, it reaches 0 in the Nth
        // tick after, when the joystick is tried again.
        if (j.retry > 0) --j.retry;
    }
    g_input.position_received = false;
}

void input_queue_empty() {
    // Polling also catches a window or view that moved under a resting cursor, for which the
    // stored units would otherwise be out of date.
    if (g_input.position_received) return;
    int32_t x, y;
    if (!platform::cursor_screen_position(x, y) ||
        !platform::map_point(nullptr, mouse_reference_window(), x, y))
        return;
    mouse_set_pixels(x, y);
    g_input.position_received = true; // once a tick is enough
}

bool key_test(int32_t code) {
    if (code == KEY_PAUSE) return paused;
    // Code 0 means "no key", and a pause counts as a key being down.
    if (code == 0) return g_input.held_count == 0 && !paused;
    return code > 0 && code < 256 && g_input.held[code];
}

WindowHandle mouse_reference_window() {
    return g_current_program_window != nullptr ? g_current_program_window : g_main_window.handle;
}

void mouse_pixels_to_units(double px, double py, double& x, double& y) {
    if (g_current_program_window != nullptr) {
        WindowRect client = platform::client_rect(g_current_program_window);
        x = px / CELL;
        // The -1 makes the lowest pixel row y = 0: in a client area 320 pixels high, py = 319
        // gives 0 and py = 287 gives 1.
        y = (client.bottom - client.top - py - 1) / CELL;
        return;
    }
    const PlayfieldView& v = g_playfield_view;
    double zoom = view_zoom();
    x = (px - v.left) / zoom / CELL;
    y = (v.top + playfield_height(zoom) - py - 1) / zoom / CELL;
}

// The exact inverse of mouse_pixels_to_units apart from the clamping; the two must be changed
// together. With top 0, height 640 and zoom 2, y = 1 gives 640 - 1 - 64 = 575, and 575 converts
// back to 1.
void mouse_units_to_pixels(double x, double y, double& px, double& py) {
    if (g_current_program_window != nullptr) {
        WindowRect client = platform::client_rect(g_current_program_window);
        px = clamp_pixel(x * CELL);
        py = clamp_pixel(client.bottom - client.top - 1 - y * CELL);
        return;
    }
    const PlayfieldView& v = g_playfield_view;
    double zoom = view_zoom();
    px = clamp_pixel(x * CELL * zoom + v.left);
    py = clamp_pixel(v.top + playfield_height(zoom) - 1 - y * CELL * zoom);
}

void mouse_set_pixels(int32_t px, int32_t py) {
    g_input.pixel_x = px, g_input.pixel_y = py;
    mouse_pixels_to_units(px, py, g_input.mouse_x, g_input.mouse_y);
}

void mouse_move_to(double value, bool vertical) {
    double& current = vertical ? g_input.mouse_y : g_input.mouse_x;
    // Setting the present value again doesn't touch the cursor, so a program may repeat it without
    // holding the mouse in place.
    if (value == current) return;
    // Stored before the conversion below, which reads it from g_input. It also stays in force if
    // one of the later steps fails.
    current = value;
    WindowHandle window = mouse_reference_window();
    // The other axis stays where the cursor is now.
    int32_t x, y;
    if (!platform::cursor_screen_position(x, y) || !platform::map_point(nullptr, window, x, y)) return;
    double px, py;
    mouse_units_to_pixels(g_input.mouse_x, g_input.mouse_y, px, py);
    if (vertical)
        y = to_int32(py);
    else
        x = to_int32(px);
    if (!platform::map_point(window, nullptr, x, y)) return;
    platform::move_cursor_to(x, y);
    // Reads back where the cursor really went, since the screen edge may have stopped it and
    // positions are whole pixels. In a program window, x = 1.01 is pixel 32.32, lands on 32 and is
    // stored as 1.
    if (platform::cursor_screen_position(x, y) && platform::map_point(nullptr, window, x, y))
        mouse_set_pixels(x, y);
}

void joystick_apply(JoystickState& j, const JoystickReading& r) {
    for (int a = 0; a < 3; ++a) {
        // 64 bits, so that neither the range nor the doubled position below can overflow for
        // limits that span all 32-bit values.
        int64_t low = r.minimum[a], high = r.maximum[a];
        int64_t range = high - low + 1;
        if (range <= 2) {
            j.axis[a] = 0;
            continue;
        }
        int64_t position = r.position[a] < low ? low : (r.position[a] > high ? high : r.position[a]);
        int64_t moved = position > j.last_raw[a] ? position - j.last_raw[a] : j.last_raw[a] - position;
        // For a range of 65536 the band is 128. The comparison is with the last accepted position,
        // not the last reading, so a slow drift adds up and gets through. The first reading is
        // always accepted.
        if (j.raw_known[a] && moved <= range / 512) continue; // resting within the dead band
        j.last_raw[a] = position;
        j.raw_known[a] = true;
        // Maps the range to -1 ... 1 and flips axis 1. For 0 ... 65535, position 0 gives -65536 /
        // 65536 = -1, 32768 gives 0, and 65535 gives 0.99997, rounded to 1; on axis 1 the signs
        // are reversed.
        double offset =
            a == 1 ? double(low + high - 2 * position + 1) : double(2 * position - low - high - 1);
        j.axis[a] = round_even(offset / double(range) * 1000.0) / 1000.0 + 0.0; // no -0
    }
    // Keeps the four bits that joystick_value can ask for.
    j.buttons = r.buttons & 0xF;
}

const JoystickState& joystick_state(int32_t n) {
    JoystickState& j = g_input.joysticks[n];
    if (j.read_this_tick) return j;
    // Set before the read, so a failing joystick too is tried at most once in a tick.
    j.read_this_tick = true;
    if (j.retry > 0) return j;
    JoystickReading reading;
    if (platform::joystick_read(n, reading)) {
        joystick_apply(j, reading);
    } else {
        // Returns axes and buttons to rest and forgets the dead-band positions. It also clears
        // read_this_tick, which must therefore be set again.
        j = JoystickState();
        j.read_this_tick = true;
        j.retry = JOYSTICK_RETRY_TICKS;
    }
    return j;
}

void input_reset() {
    // The pause flag and the lock key states live outside g_input and are not reset here.
    g_input = InputState();
}

} // namespace kuvix
