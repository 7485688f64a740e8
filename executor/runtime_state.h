// Facts about the system and the process, gathered once by start-up and read by the executor after.
#pragma once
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
    void* system_palette;
    uint32_t return_code;
    bool application_active; // the program had the focus when it ended
};

extern RuntimeState g_runtime;

// The return code set by the program's `return_code` command: value + 0.5 truncated, limited to
// 0 ... 4294967295.
uint32_t return_code_from_number(double value);

} // namespace kuvix
