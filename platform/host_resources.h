// Host builds only: tests and tools hand the run-time its resources.
#pragma once
#include <cstdint>

namespace kuvix {

void host_register_resource(const char* type, int id, const uint8_t* data, uint32_t size);
void host_clear_resources();

} // namespace kuvix
