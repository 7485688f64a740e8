/*
 * Reads and moves the mouse cursor, reads and sends keys, and reads joysticks. Key events sent by
 * press_key carry a tag that own_input_message recognises when they come back as messages. The
 * joystick functions are bound on the first read and kept in one shared record.
 */
#include "platform/input.h"

#include <windows.h>
// after windows.h
#include <mmsystem.h>

#include "platform/win32/system_library.h"

namespace kuvix {

namespace {

// The extra information of the key events the run-time sends itself.
constexpr ULONG_PTR OWN_INPUT_TAG = 0x4B555658;

using JoyGetDevCaps = MMRESULT(WINAPI*)(UINT_PTR id, JOYCAPSA* caps, UINT size);
using JoyGetPosEx = MMRESULT(WINAPI*)(UINT id, JOYINFOEX* info);

struct Joystick {
    bool bound = false, present = false;
    JoyGetDevCaps caps = nullptr;
    JoyGetPosEx position = nullptr;
};
Joystick g_joystick;

// The multimedia library's joystick functions, bound the first time a joystick is read.
bool bind_joystick() {
    if (!g_joystick.bound) {
        // Set before the attempt, so a failed binding is remembered and not tried again at each
        // read.
        g_joystick.bound = true;
        g_joystick.present = win32::bind(g_joystick.caps, "winmm.dll", "joyGetDevCapsA") &&
                             win32::bind(g_joystick.position, "winmm.dll", "joyGetPosEx");
    }
    return g_joystick.present;
}

} // namespace

bool platform::cursor_screen_position(int32_t& x, int32_t& y) {
    POINT p;
    if (!GetCursorPos(&p)) return false;
    x = p.x, y = p.y;
    return true;
}

void platform::move_cursor_to(int32_t x, int32_t y) {
    SetCursorPos(x, y);
}

bool platform::map_point(WindowHandle from, WindowHandle to, int32_t& x, int32_t& y) {
    POINT p = {x, y};
    // A successful call need not clear an older error, which would then pass for a failure.
    SetLastError(0);
    // A result of 0 is also a move by nothing: only the error code tells failure.
    if (MapWindowPoints(static_cast<HWND>(from), static_cast<HWND>(to), &p, 1) == 0 && GetLastError() != 0)
        return false;
    x = p.x, y = p.y;
    return true;
}

bool platform::key_down(int32_t key) {
    // The high bit means down. The state follows the messages this thread has taken from its
    // queue, not the key at this instant.
    return (GetKeyState(key) & 0x8000) != 0;
}

void platform::press_key(int32_t key) {
    INPUT inputs[2] = {};
    // Without this flag, Insert would count as the key on the numeric pad.
    DWORD extended = key == VK_INSERT || key == VK_NUMLOCK ? KEYEVENTF_EXTENDEDKEY : 0;
    // The first event is the press, the second the release; one SendInput call keeps other input
    // from coming between them.
    for (int i = 0; i < 2; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = static_cast<WORD>(key);
        inputs[i].ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC));
        inputs[i].ki.dwFlags = extended | (i == 1 ? KEYEVENTF_KEYUP : 0);
        inputs[i].ki.dwExtraInfo = OWN_INPUT_TAG;
    }
    SendInput(2, inputs, sizeof(INPUT));
}

bool platform::own_input_message() {
    // Refers to the last message this thread retrieved, so ask while handling it.
    return static_cast<ULONG_PTR>(GetMessageExtraInfo()) == OWN_INPUT_TAG;
}

bool platform::joystick_read(int32_t n, JoystickReading& out) {
    if (n < 0 || n > 3 || !bind_joystick()) return false;
    JOYCAPSA caps;
    // The ranges come from the capabilities, the positions from the second call; out is filled
    // after both succeed.
    if (g_joystick.caps(static_cast<UINT_PTR>(n), &caps, sizeof caps) != JOYERR_NOERROR) return false;
    JOYINFOEX info = {};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    if (g_joystick.position(static_cast<UINT>(n), &info) != JOYERR_NOERROR) return false;
    out.minimum[0] = caps.wXmin, out.maximum[0] = caps.wXmax, out.position[0] = info.dwXpos;
    out.minimum[1] = caps.wYmin, out.maximum[1] = caps.wYmax, out.position[1] = info.dwYpos;
    out.minimum[2] = caps.wZmin, out.maximum[2] = caps.wZmax, out.position[2] = info.dwZpos;
    out.buttons = info.dwButtons;
    return true;
}

} // namespace kuvix
