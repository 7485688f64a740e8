/*
 * Keeps the playfield's two pixel buffers and its dirty flags in step with the size of map 0.
 * Painting code obtains the back buffer through playfield_canvas, which resizes first, and then
 * marks the cells it touched. The marking functions do not resize; they work with the dimensions
 * of the last playfield_resize.
 */
#include "graphics/playfield.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"
#include "graphics/playfield_view.h"

namespace kuvix {

Playfield g_playfield;
PlayfieldView g_playfield_view;

void playfield_resize() {
    Playfield& p = g_playfield;
    const MapRecord* map = map_pool.get(0).get();
    // The buffers hold at most the largest picture in each direction, and the cells follow the pixels.
    int32_t width = clamp_side(int64_t(map->width) * ICON_SIDE);
    int32_t height = clamp_side(int64_t(map->height) * ICON_SIDE);
    // A map 2000 cells wide is cut to 32768 pixels and so to 1024 columns.
    int32_t columns = (width + ICON_SIDE - 1) / ICON_SIDE, rows = (height + ICON_SIDE - 1) / ICON_SIDE;
    // An unchanged size returns early, which preserves what has been painted.
    if (p.back != nullptr && width == p.width && height == p.height) return;
    int64_t pixels = int64_t(width) * height, cells = int64_t(columns) * rows;
    // Capacity counts pixels, not sides, so going from 10 x 20 to 20 x 10 cells reuses the
    // buffers. They never shrink here.
    if (pixels > p.capacity) {
        memory_free(p.back);
        memory_free(p.frame);
        p.back = static_cast<uint8_t*>(memory_alloc(static_cast<ptrdiff_t>(pixels)));
        p.frame = static_cast<uint8_t*>(memory_alloc(static_cast<ptrdiff_t>(pixels)));
        p.capacity = pixels;
    }
    if (cells > p.dirty_capacity) {
        memory_free(p.dirty);
        p.dirty = static_cast<uint8_t*>(memory_alloc(static_cast<ptrdiff_t>(cells)));
        p.dirty_capacity = cells;
    }
    p.width = width, p.height = height, p.columns = columns, p.rows = rows;
    std::memset(p.back, COLOR_BLACK, static_cast<size_t>(pixels));
    std::memset(p.frame, COLOR_BLACK, static_cast<size_t>(pixels));
    std::memset(p.dirty, 1, static_cast<size_t>(cells));
    p.resized = true;
}

Canvas playfield_canvas() {
    // A later resize may free the buffer, so a Canvas should not be kept across map size changes.
    playfield_resize();
    return {g_playfield.back, g_playfield.width, g_playfield.height};
}

void mark_dirty_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Playfield& p = g_playfield;
    // Negative far corners are rejected here because division truncates towards zero: -5 / 32 is 0
    // and would flag the first column or row.
    if (p.dirty == nullptr || x2 < x1 || y2 < y1 || x2 < 0 || y2 < 0) return;
    // Pixels 30 to 65 touch columns 0 to 2. A rectangle starting beyond the right edge ends with
    // c1 above c2, so the loop flags nothing.
    int32_t c1 = x1 < 0 ? 0 : x1 / ICON_SIDE, c2 = x2 / ICON_SIDE;
    int32_t r1 = y1 < 0 ? 0 : y1 / ICON_SIDE, r2 = y2 / ICON_SIDE;
    if (c2 >= p.columns) c2 = p.columns - 1;
    if (r2 >= p.rows) r2 = p.rows - 1;
    for (int32_t r = r1; r <= r2; ++r)
        for (int32_t c = c1; c <= c2; ++c) p.dirty[int64_t(r) * p.columns + c] = 1;
}

void mark_all_dirty() {
    Playfield& p = g_playfield;
    if (p.dirty != nullptr) std::memset(p.dirty, 1, static_cast<size_t>(int64_t(p.columns) * p.rows));
}

void playfield_free() {
    memory_free(g_playfield.back);
    memory_free(g_playfield.frame);
    memory_free(g_playfield.dirty);
    // Resetting pointers and capacities together lets a later playfield_resize allocate afresh.
    g_playfield = Playfield();
}

} // namespace kuvix
