// The input model that programs read: the keys held, the key and character buffers, the mouse in
// playfield units with its buttons, and the joysticks. The message filter and the window procedure's
// rows feed it; the elements read and change it.
#pragma once
#include <cstdint>

#include "platform/input.h"
#include "platform/window.h"

namespace kuvix {

// Key codes the model distinguishes beyond the window system's own.
constexpr int32_t KEY_ENTER = 13;
constexpr int32_t KEY_SHIFT = 16;
constexpr int32_t KEY_CTRL = 17;
constexpr int32_t KEY_ALT = 18;
constexpr int32_t KEY_F10 = 121;
constexpr int32_t KEY_RIGHT_SHIFT = 161;
constexpr int32_t KEY_RIGHT_CTRL = 163;
constexpr int32_t KEY_RIGHT_ALT = 165;
constexpr int32_t KEY_PAD_ENTER = 173;
constexpr uint32_t SCAN_RIGHT_SHIFT = 0x36;

constexpr int32_t RING_SIZE = 20; // a ring keeps RING_SIZE - 1 unread entries
constexpr int32_t JOYSTICK_COUNT = 4;
constexpr int32_t JOYSTICK_RETRY_TICKS = 90; // after a failed reading the device rests this long

// A ring of the newest entries: empty when read == write; writing into a full ring drops the oldest.
template <class T> struct Ring {
    T items[RING_SIZE] = {};
    int32_t write = 0, read = 0;

    bool empty() const { return read == write; }
    void put(T value) {
        items[write] = value;
        write = (write + 1) % RING_SIZE;
        if (write == read) read = (read + 1) % RING_SIZE;
    }
    bool take(T& out) {
        if (empty()) return false;
        out = items[read];
        read = (read + 1) % RING_SIZE;
        return true;
    }
    // Takes back the newest entry when it is value.
    bool take_back(T value) {
        int32_t newest = (write + RING_SIZE - 1) % RING_SIZE;
        if (empty() || items[newest] != value) return false;
        write = newest;
        return true;
    }
    void clear() { read = write = 0; }
};

struct MouseButton {
    bool held = false;
    bool clicked = false;        // pressed since the last reading
    bool double_clicked = false; // double-clicked since the last reading
};

struct JoystickState {
    double axis[3] = {};  // x, y, z in -1 .. 1
    uint32_t buttons = 0; // bits 0 .. 3: buttons 1 .. 4
    int64_t last_raw[3] = {};
    bool raw_known[3] = {}; // last_raw holds a reading (none yet, or since a failure)
    bool read_this_tick = false;
    int32_t retry = 0; // ticks until the device is asked again
};

struct InputState {
    bool held[256] = {};
    int32_t held_count = 0;
    Ring<uint8_t> keys;
    Ring<char> chars;
    bool ctrl_was_held = false; // left Ctrl was held before its latest press
    double mouse_x = 0, mouse_y = 0;
    MouseButton left, right;
    int32_t pixel_x = 0, pixel_y = 0; // the last position, in the reference window's client pixels
    bool position_received = false;   // since the last tick
    JoystickState joysticks[JOYSTICK_COUNT];
};

extern InputState g_input;

// The model's code for a key message's virtual key, scan code and extended flag.
int32_t translate_key(int32_t key, uint32_t scan, bool extended);

// The hand-over points: every message before it is dispatched (true: swallowed), the window
// procedure's rows (they only look), each tick, and the pump finding the queue empty.
bool input_filter(const WindowMessage& message);
bool input_window_message(const WindowMessage& message, intptr_t* result);
void input_tick();
void input_queue_empty();

// key_test: code 19 the pause flag, 0 no key at all, 1 .. 255 the held flag, anything else false.
bool key_test(int32_t code);

// The window mouse positions are measured in: the current program window, else the main window.
WindowHandle mouse_reference_window();
// Client pixels of the reference window to icon units (y up) and back.
void mouse_pixels_to_units(double px, double py, double& x, double& y);
void mouse_units_to_pixels(double x, double y, double& px, double& py);
// Sets the mouse position from the reference window's client pixels.
void mouse_set_pixels(int32_t px, int32_t py);
// Moves the system cursor so that the mouse is at x (or y) in icon units, then reads it back.
void mouse_move_to(double value, bool vertical);

// Joystick n's state for this tick, asking the device at most once a tick (see JOYSTICK_RETRY_TICKS).
const JoystickState& joystick_state(int32_t n);
// A successful reading into the state: each axis moves only beyond its dead band.
void joystick_apply(JoystickState& joystick, const JoystickReading& reading);

// Forgets everything (the state at start).
void input_reset();

} // namespace kuvix
