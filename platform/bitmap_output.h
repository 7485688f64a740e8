// Pixels into a window's client area: bottom-up bitmaps of 8 bits (with their colour table and the
// program's palette) or 32 bits, solid fills, the paint request and palette realisation.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix {

// A bottom-up bitmap: rows of `stride` bytes, row 0 at the bottom. An 8-bit bitmap names its 256 colours
// (blue, green, red, reserved each); a 32-bit one has pixels of blue, green, red, reserved.
struct BitmapView {
    const void* pixels;
    int32_t width, height, stride;
    int32_t bits;       // 8 or 32
    const void* colors; // 8 bits: 256 entries
};

// Message numbers of the palette protocol.
constexpr uint32_t MSG_QUERYNEWPALETTE = 0x030F;
constexpr uint32_t MSG_PALETTECHANGED = 0x0311;

namespace platform {

// Copies the block of w x h pixels whose lower-left corner is (sx, sy) in the bitmap to the client
// pixels whose top-left corner is (dx, dy), 1:1, with the palette selected and realised first.
void draw_bitmap(WindowHandle window, void* palette, const BitmapView& bitmap, int32_t sx, int32_t sy,
                 int32_t w, int32_t h, int32_t dx, int32_t dy);
// Fills a client rectangle with a colour 0x00BBGGRR.
void fill_client(WindowHandle window, const WindowRect& rect, uint32_t color);
// Answers the paint request: the invalid region becomes valid (the caller draws what it needs itself).
void end_paint_request(WindowHandle window);
// Selects and realises the palette for the window; the number of entries that changed.
int32_t realize_palette(WindowHandle window, void* palette);
// Asks for the whole client area to be painted again.
void invalidate_window(WindowHandle window);

} // namespace platform

} // namespace kuvix
