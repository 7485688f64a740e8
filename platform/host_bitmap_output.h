// Host builds only: the stand-in window system's client pixels, as the bitmap output left them.
#pragma once
#include <cstdint>

namespace kuvix {

// The colour 0x00RRGGBB of a client pixel (x to the right, y downward), or 0xFFFFFFFF where nothing has
// been drawn or outside the client area.
uint32_t host_client_pixel(int32_t x, int32_t y);
// Forgets the client pixels (every pixel undrawn), at the size of a client area.
void host_reset_client(int32_t width, int32_t height);
// How many pixels were written by bitmap copies since the last reset (fills do not count).
int64_t host_bitmap_pixels_drawn();

} // namespace kuvix
