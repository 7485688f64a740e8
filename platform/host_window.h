// Host builds only: what tests set and see of the host's stand-in window system.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix {

// The modes the stand-in display lists, in enumeration order, and those that accept a switch.
void host_set_display_modes(const DisplayMode* modes, int32_t count);
void host_set_display_switch_accepts(bool (*accepts)(const DisplayMode& mode));
// The mode the display was last switched to ({0, 0, 0} after a restore).
DisplayMode host_current_display_mode();

// Forgets every window, class, timer and queued message.
void host_reset_windows();

} // namespace kuvix
