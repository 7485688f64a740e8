#include "platform/gdi_palette.h"

namespace kuvix {

// The host has no display: a non-null token stands for the palette object.
void* platform::create_palette(const uint8_t* entries, int) {
    return const_cast<uint8_t*>(entries);
}
void platform::delete_palette(void*) {}

} // namespace kuvix
