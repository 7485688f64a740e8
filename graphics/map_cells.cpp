/*
 * Finds map cells by coordinates or by a sprite's place, and copies blocks of cells between maps.
 * The lookups share one bounds test, inside, and give nullptr or false beyond the edges. Sprite
 * state is reached through two function pointers, whose defaults hold until another module
 * replaces them.
 */
#include "graphics/map_cells.h"

#include <cmath>

#include "foundation/pools.h"
#include "graphics/pictures.h"

namespace kuvix {

namespace {

bool inside(int64_t x, int64_t y, int32_t columns, int32_t rows) {
    // A negative coordinate becomes a huge unsigned value, so one comparison covers both ends.
    return static_cast<uint64_t>(x) < static_cast<uint64_t>(columns) &&
           static_cast<uint64_t>(y) < static_cast<uint64_t>(rows);
}

int64_t rounded(double v) {
    // NaN and far values become -1, which inside rejects; the test also keeps the cast in range.
    if (!(v > -1e15 && v < 1e15)) return -1;
    return static_cast<int64_t>(std::nearbyint(v));
}

SpritePlace starting_place(int32_t sprite) {
    SpritePlace place;
    place.directions = sprite_pool.get(sprite).definition->directions;
    return place;
}

void already_stopped(int32_t) {}

} // namespace

SpritePlace (*g_sprite_place)(int32_t) = starting_place;
void (*g_sprite_wait_stopped)(int32_t) = already_stopped;

MapCell* map_cell(const MapHandle& map, int64_t x, int64_t y) {
    const MapRecord* m = map.get();
    if (m->cells == nullptr || !inside(x, y, m->width, m->height)) return nullptr;
    return m->cells + y * m->width + x;
}

bool cell_under_sprite(const SpritePlace& s, int32_t columns, int32_t rows, int32_t& cx, int32_t& cy) {
    int64_t x = rounded(s.x), y = rounded(s.y);
    if (!inside(x, y, columns, rows)) return false;
    cx = static_cast<int32_t>(x), cy = static_cast<int32_t>(y);
    return true;
}

bool cell_ahead_of_sprite(const SpritePlace& s, int32_t columns, int32_t rows, int32_t& cx, int32_t& cy) {
    int64_t x = rounded(s.x), y = rounded(s.y);
    int32_t directions = s.directions < 1 ? 1 : s.directions;
    // Sectors 0, 4, 8 and 12 step along one axis, those between them diagonally: direction 5 of 32
    // gives 80 / 32 = 2, hence (x + 1, y + 1).
    int64_t sector = int64_t(s.direction) * 16 / directions;
    if (sector == 0)
        ++x;
    else if (sector <= 3)
        ++x, ++y;
    else if (sector == 4)
        ++y;
    else if (sector <= 7)
        --x, ++y;
    else if (sector == 8)
        --x;
    else if (sector <= 11)
        --x, --y;
    else if (sector == 12)
        --y;
    else
        ++x, --y;
    if (!inside(x, y, columns, rows)) return false;
    cx = static_cast<int32_t>(x), cy = static_cast<int32_t>(y);
    return true;
}

void map_copy_cells(MapHandle& target, int64_t x, int64_t y, const MapHandle& source, int64_t sx, int64_t sy,
                    int64_t w, int64_t h) {
    auto clip = [](int64_t& to, int64_t& from, int64_t& size, int64_t limit) {
        // Cutting the near side moves the other rectangle along: to = -2, from = 5, size = 10
        // become 0, 7 and 8. The second pair of calls swaps the roles, so the source's edges trim
        // the target too.
        if (to < 0) from -= to, size += to, to = 0;
        if (to + size > limit) size = limit - to;
    };
    const int64_t tw = target->width, th = target->height, sw = source->width, sh = source->height;
    clip(x, sx, w, tw);
    clip(y, sy, h, th);
    clip(sx, x, w, sw);
    clip(sy, y, h, sh);
    if (w <= 0 || h <= 0 || source->cells == nullptr) return;
    MapHandle keep = source; // the source stays alive and unchanged if it is the target
    MapCell* cells = map_make_unique(target);
    for (int64_t r = 0; r < h; ++r)
        for (int64_t c = 0; c < w; ++c) cells[(y + r) * tw + x + c] = keep->cells[(sy + r) * sw + sx + c];
}

} // namespace kuvix
