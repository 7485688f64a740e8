// Facts about the system and the process, gathered once by start-up and read everywhere after.
#pragma once
#include "foundation/fatal.h"
#include "platform/system.h"

#include <cstdint>

namespace kuvix {

struct RuntimeState {
    OsVersion os;
    uint32_t system_charset;
    void* previous_foreground; // brought back to the front at exit
    ScreenMetrics screen;
    int32_t half_fullscreen_width, half_fullscreen_height;
    uint32_t timer_period_ms;
    uint32_t random_seed;
    void* disk_free_space_ex; // the optional 64-bit disk-space query, nullptr when absent
    void* system_palette;
    uint32_t return_code;
    bool application_active; // the program had the focus when it ended
};

extern RuntimeState g_runtime;

// The process entry's whole sequence; ends the process, never returns.
[[noreturn]] void run_startup();

// Start-up up to a compiled program: probes, tables, the image checked, loaded and compiled (ends the
// process with 251 or 253 on failure). run_startup goes on with the window and the run.
void prepare_program();

// Shuts the subsystems down in their fixed order and ends the process with code.
[[noreturn]] void exit_process(uint32_t code);

// The return code set by the program's `return_code` command: value + 0.5 truncated, limited to
// 0 ... 4294967295.
uint32_t return_code_from_number(double value);

// The random seed formed from the local time.
uint32_t random_seed_from_time(const LocalTime& t);

} // namespace kuvix
