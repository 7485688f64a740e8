// Start-up and shutdown: the process entry's one straight sequence and the end of the process.
#pragma once
#include <cstdint>

#include "platform/system.h"

namespace kuvix {

// The process entry's whole sequence; ends the process, never returns.
[[noreturn]] void run_startup();

// Start-up up to a compiled program: probes, tables, the subsystems installed, the image checked,
// loaded and compiled (ends the process with 251 or 253 on failure). run_startup goes on with the
// window and the run.
void prepare_program();

// Shuts the subsystems down in their fixed order and ends the process with code.
[[noreturn]] void exit_process(uint32_t code);

// The random seed formed from the local time.
uint32_t random_seed_from_time(const LocalTime& t);

} // namespace kuvix
