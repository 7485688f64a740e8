// Host builds only: the stand-in pointer, keyboard and joysticks that tests set and inspect.
#pragma once
#include <cstdint>

#include "platform/input.h"

namespace kuvix {

struct HostInput {
    int32_t cursor_x = 0, cursor_y = 0; // screen pixels
    bool cursor_known = true;
    int32_t moves = 0;         // calls of move_cursor_to
    bool down[256] = {};       // keys physically down
    int32_t presses[256] = {}; // keys pressed by the run-time
    bool own_input = false;    // the message being handled came from press_key
    bool joystick_present[4] = {};
    JoystickReading joystick[4] = {};
    int32_t joystick_queries[4] = {};
};

// Reset by host_reset_windows along with the windows.
extern HostInput g_host_input;

} // namespace kuvix
