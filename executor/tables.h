// The executor's element tables (control flow and the main function's own elements) and its rows of
// the subsystem table.
#pragma once
#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable CONTROL_ELEMENTS;
extern const ElementTable PROGRAM_ELEMENTS;

extern const Subsystem EXECUTOR_SUBSYSTEM;       // the elements and the Pause key's hold
extern const Subsystem FULL_SCREEN_SUBSYSTEM;    // shutdown: back to the desktop's display mode
extern const Subsystem MAIN_WINDOW_SUBSYSTEM;    // shutdown: the main window closed
extern const Subsystem PROGRAM_TIMER_SUBSYSTEM;  // shutdown: the tick timer stopped
extern const Subsystem SYSTEM_BRUSHES_SUBSYSTEM; // shutdown: the system colours' brushes freed

} // namespace kuvix
