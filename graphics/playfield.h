// The playfield's background layer (the back buffer) that pictures are drawn into and taken from, sized
// by the playfield map (map 0), with one dirty flag per cell for the display.
#pragma once
#include <cstdint>

#include "graphics/picture_transforms.h"

namespace kuvix {

struct Playfield {
    uint8_t* back = nullptr;       // width x height indices, bottom row first
    int32_t width = 0, height = 0; // pixels
    int32_t columns = 0, rows = 0; // cells
    uint8_t* dirty = nullptr;      // columns x rows flags
};

extern Playfield g_playfield;

// The back buffer at map 0's size: when that changed, it is made again, filled with index 223, and every
// cell is dirty.
Canvas playfield_canvas();
// Flags the cells of a pixel rectangle (both corners inclusive), clipped to the playfield.
void mark_dirty_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Frees the buffers (at shutdown).
void playfield_free();

} // namespace kuvix
