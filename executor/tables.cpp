/*
 * Defines the executor's rows as constant data. One row brings only element tables, the others
 * only a shutdown function, which runs at the row's place in the installed list.
 */
#include "executor/tables.h"

#include "executor/display_modes.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"

namespace kuvix {

namespace {
const ElementTable* const EXECUTOR_TABLES[] = {&CONTROL_ELEMENTS, &PROGRAM_ELEMENTS};
}

// Namespace-scope constants are local to their file by default; the extern declarations in
// tables.h make these visible elsewhere.
const Subsystem EXECUTOR_SUBSYSTEM = {
    .name = "executor",
    .elements = EXECUTOR_TABLES,
};
const Subsystem FULL_SCREEN_SUBSYSTEM = {.name = "full screen", .shutdown = full_screen_leave};
const Subsystem MAIN_WINDOW_SUBSYSTEM = {.name = "main window", .shutdown = close_main_window};
const Subsystem PROGRAM_TIMER_SUBSYSTEM = {.name = "program timer", .shutdown = stop_program_timer};
const Subsystem SYSTEM_BRUSHES_SUBSYSTEM = {.name = "system brushes", .shutdown = delete_system_brushes};

} // namespace kuvix
