// The playfield display: composition of the dirty cells (back buffer, map 0's icons, the queued sprites
// with their status bars) into the frame buffer, and the copy of what changed to the main window at the
// window's zoom (1:1, half with averaged colours, or nearest neighbour through tables), with borders.
#pragma once
#include <cstdint>

#include "graphics/picture_transforms.h"
#include "platform/window.h"

namespace kuvix {

// Sprites are drawn only inside the sprite window: pixels x1 <= x < x2, y1 <= y < y2.
struct SpriteWindow {
    int32_t x1 = 0, y1 = 0, x2 = 32000000, y2 = 32000000;
};
extern SpriteWindow g_sprite_window;
constexpr int32_t SPRITE_WINDOW_LIMIT = 32000000;

// The frame buffer's rectangle that changed since the last copy to the window (empty: x2 < x1).
extern PixelRect g_blit_rect;

// Where and how large the playfield shows in a client area: the zoom is scale / 32.
struct Zoom {
    int32_t scale = 32;
    int32_t width = 0, height = 0; // display size
    int32_t left = 0, top = 0;     // its top-left corner in the client area
};
// The largest zoom, in 32nds (quarters in full-screen mode), at which a width x height playfield fits a
// client area given 4 pixels of slack; at least 1/32. Centred.
Zoom zoom_for(int32_t client_width, int32_t client_height, int32_t width, int32_t height, bool full_screen);

// Recomposes the dirty cells into the frame buffer and extends the blit rectangle by them.
void compose_playfield();
// Draws the queued sprite into the frame buffer, clipped to the playfield and the sprite window.
void draw_sprite(int32_t sprite);

// Follows map 0, recomposes, and copies the blit rectangle to the main window.
void display_refresh();
// The whole playfield is to be shown again (a paint request, a new zoom).
void display_show_all();
// The window procedure's rows of the display: paint, background and palette messages.
bool display_window_message(const WindowMessage& message, intptr_t* result);
// Frees the scratch buffers and zoom tables (at shutdown).
void display_free();

} // namespace kuvix
