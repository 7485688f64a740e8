// The system's logical palette object for 8-bit output.
#pragma once
#include <cstdint>

namespace kuvix {

// entries: count colours of 4 bytes each in blue, green, red, reserved order.
namespace platform {

void* create_palette(const uint8_t* entries, int count);
void delete_palette(void* palette);
} // namespace platform

} // namespace kuvix
