// The playfield's buffers, sized by the playfield map (map 0): the background layer (the back buffer)
// that pictures and drawing paint into, the frame buffer the display composes and shows, and one dirty
// flag per cell.
#pragma once
#include <cstdint>

#include "foundation/map_record.h"
#include "graphics/picture_transforms.h"

namespace kuvix {

struct Playfield {
    uint8_t* back = nullptr;       // width x height indices, bottom row first
    uint8_t* frame = nullptr;      // the same size: the composed image
    int32_t width = 0, height = 0; // pixels
    int32_t columns = 0, rows = 0; // cells
    uint8_t* dirty = nullptr;      // columns x rows flags
    int64_t capacity = 0;          // pixels the buffers hold
    int64_t dirty_capacity = 0;    // flags the dirty buffer holds
    bool resized = false;          // the size changed since the display last looked
};

extern Playfield g_playfield;

// Follows map 0's size: the buffers grow when it needs more; a new size fills the back buffer with
// index 223 and makes every cell dirty. Sides are capped at the largest picture.
void playfield_resize();
// The back buffer, at map 0's size.
Canvas playfield_canvas();
// Flags the cells of a pixel rectangle (both corners inclusive), clipped to the playfield.
void mark_dirty_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void mark_all_dirty();
// Frees the buffers (at shutdown).
void playfield_free();

} // namespace kuvix
