// What the rest of the run-time needs to know of the program's own windows: which one is current.
#pragma once

namespace kuvix {

// The window handle of the program's window that is the current window, or nullptr while the main
// window is current (then positions are playfield positions).
extern void* g_current_program_window;

} // namespace kuvix
