// The system's logical palette object for 8-bit output.
#pragma once
#include <cstdint>

namespace kuvix {

// entries: count colours of 4 bytes each in blue, green, red, reserved order.
void* platform_create_palette(const uint8_t* entries, int count);
void platform_delete_palette(void* palette);

} // namespace kuvix
