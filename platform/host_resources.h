// Host builds only: tests and tools hand the run-time its resources.
#pragma once
#include <cstdint>

namespace kuvix {

void host_register_resource(const char* type, int id, const uint8_t* data, uint32_t size);
void host_clear_resources();

// With true, the process's exit prints "kuvix: exit <code>" to standard error with the full code (the
// host's own exit status keeps only its low 8 bits).
void host_report_exit_code(bool report);

} // namespace kuvix
