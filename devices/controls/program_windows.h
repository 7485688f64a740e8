// What the rest of the run-time needs to know of the program's own windows: which one is current, and
// whether the main window shows controls instead of the playfield.
#pragma once

namespace kuvix {

// The window handle of the program's window that is the current window, or nullptr while the main
// window is current (then positions are playfield positions).
extern void* g_current_program_window;

// The main window owns controls and does not keep the playfield with them: the playfield is not drawn
// and mouse positions are window positions.
extern bool g_controls_mode;

} // namespace kuvix
