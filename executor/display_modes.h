// Full-screen mode: the list of usable display modes, the choice of one for a requested size and depth,
// and switching the main window and the display into and out of it.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix {

constexpr int32_t DISPLAY_MODE_LIMIT = 64;

struct DisplayModeList {
    DisplayMode modes[DISPLAY_MODE_LIMIT];
    int32_t count = 0;
};

// Keeps, in the given order, at most DISPLAY_MODE_LIMIT distinct modes of 160..10000 x 100..10000 pixels
// and 8, 16, 24 or 32 bits, then sorts them by width, height and bits.
void display_modes_collect(DisplayModeList& list, const DisplayMode* modes, int32_t count);

// The size to look for: a zero width or height follows from the other by map 0's aspect ratio (both
// zero: map 0 in pixels), then both are lowered to the largest listed mode. bits stays as requested.
DisplayMode display_mode_request(const DisplayMode& requested, int32_t map_width, int32_t map_height,
                                 const DisplayModeList& list);

// The index of the mode for a request (see display_mode_request), or -1 when none fits: the smallest
// fitting mode of the requested depth, else of any depth (preferring more bits).
int32_t display_mode_choose(const DisplayModeList& list, const DisplayMode& request);

// The order in which modes are tried when switching to the chosen one fails: the chosen one, those after
// it with the same size, then those before it, downwards. Returns the number of indices written.
int32_t display_mode_try_order(const DisplayModeList& list, int32_t chosen, int32_t* order);

struct FullScreenState {
    bool active = false;        // the display is in the chosen mode and the window covers it
    DisplayMode requested{};    // set by the program (zeros: follow map 0)
    DisplayMode mode{};         // the mode in use while active
    bool was_maximized = false; // the window's state before entering
    bool listed = false;
    DisplayModeList modes;
};

extern FullScreenState g_full_screen;

// The system's modes, listed on first use.
const DisplayModeList& display_modes();

// Switches to full-screen mode with the requested size; false (and windowed mode) when no mode works.
bool full_screen_enter();
// Back to windowed mode; nothing when not in full-screen mode.
void full_screen_leave();
// The application was activated or deactivated while in full-screen mode.
void full_screen_activate(bool active);

} // namespace kuvix
