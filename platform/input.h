// The input devices as the window system offers them: the pointer in screen and window coordinates,
// the keyboard's physical state and its lock toggles, and the joysticks of the multimedia library.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix {

// Mouse and character messages the input model reads (the window system's own values).
constexpr uint32_t MSG_CHAR = 0x0102;
constexpr uint32_t MSG_SYSCHAR = 0x0106;
constexpr uint32_t MSG_MOUSEMOVE = 0x0200;
constexpr uint32_t MSG_LBUTTONDOWN = 0x0201;
constexpr uint32_t MSG_LBUTTONUP = 0x0202;
constexpr uint32_t MSG_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t MSG_RBUTTONDOWN = 0x0204;
constexpr uint32_t MSG_RBUTTONUP = 0x0205;
constexpr uint32_t MSG_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t MSG_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t MSG_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t MSG_NCLBUTTONUP = 0x00A2;
constexpr uint32_t MSG_NCLBUTTONDBLCLK = 0x00A3;
constexpr uint32_t MSG_NCRBUTTONDOWN = 0x00A4;
constexpr uint32_t MSG_NCRBUTTONUP = 0x00A5;
constexpr uint32_t MSG_NCRBUTTONDBLCLK = 0x00A6;
// The button bits of a client mouse message's wparam.
constexpr uintptr_t MOUSE_BUTTON_LEFT = 0x0001;
constexpr uintptr_t MOUSE_BUTTON_RIGHT = 0x0002;

// What a joystick reports: each axis's range and position (x, y, z) and the button bits.
struct JoystickReading {
    int64_t minimum[3], maximum[3], position[3];
    uint32_t buttons;
};

namespace platform {

// The pointer in screen pixels; false when the system cannot tell.
bool cursor_screen_position(int32_t& x, int32_t& y);
void move_cursor_to(int32_t x, int32_t y);
// A point from one window's client coordinates to another's (nullptr: the screen); false on failure.
bool map_point(WindowHandle from, WindowHandle to, int32_t& x, int32_t& y);

// Whether the key is down, as of the message being handled.
bool key_down(int32_t key);
// Presses and releases a key as the user would, marked as the run-time's own: the messages it
// produces answer true to own_input_message while they are handled.
void press_key(int32_t key);
bool own_input_message();

// Joystick n's ranges and position; false when there is none (or the library is missing).
bool joystick_read(int32_t n, JoystickReading& out);
} // namespace platform

} // namespace kuvix
