// Ending the process from deep inside the run-time (out of memory, start-up failures).
#pragma once

#include <cstdint>

namespace kuvix {

// Exit codes of the run-time itself; any other code is the program's own return code.
constexpr uint32_t EXIT_BAD_IMAGE = 251;     // image or LOADER resource missing or invalid
constexpr uint32_t EXIT_NO_WINDOW = 252;     // the main window could not be created
constexpr uint32_t EXIT_OUT_OF_MEMORY = 253; // memory exhausted

using ExitHandler = void (*)(uint32_t code);

// The start-up code registers its own exit (which shuts the devices down); null restores the default.
void set_exit_handler(ExitHandler handler);

// Ends the process with the exit code: through the registered handler, else directly.
[[noreturn]] void fatal_exit(uint32_t code);

} // namespace kuvix
