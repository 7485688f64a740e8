// Map cells: their parameter word's numbers and switches, the cells under and in front of a sprite,
// and copying blocks of cells between maps.
#pragma once
#include <cstdint>

#include "foundation/handles.h"

namespace kuvix {

// The parameter word: cell numbers 1 (bits 0..9), 2 (10..19) and 3 (20..26), switches 1..5 (27..31).
struct CellField {
    uint32_t shift, mask;
};
constexpr CellField CELL_NUMBER[3] = {{0, 1023}, {10, 1023}, {20, 127}};
inline uint32_t cell_switch_bit(int32_t k) { // k = 1..5
    return 1u << (26 + k);
}
inline uint32_t cell_number(uint32_t value, const CellField& f) {
    return (value >> f.shift) & f.mask;
}
// The number written: its low bits, as the field holds them.
inline uint32_t cell_with_number(uint32_t value, const CellField& f, int32_t number) {
    return (value & ~(f.mask << f.shift)) | ((static_cast<uint32_t>(number) & f.mask) << f.shift);
}

// The cell (x, y) of the map, or nullptr outside it (negative coordinates are outside).
MapCell* map_cell(const MapHandle& map, int64_t x, int64_t y);

// Where a sprite stands as the cell elements see it: its current position in cells, its direction
// index and number of directions.
struct SpritePlace {
    double x = 0, y = 0;
    int32_t direction = 0, directions = 1;
};

// The cell under the sprite, and the one in front of it by its direction in 16 sectors; false when it
// lies outside a playfield of columns x rows.
bool cell_under_sprite(const SpritePlace& s, int32_t columns, int32_t rows, int32_t& cx, int32_t& cy);
bool cell_ahead_of_sprite(const SpritePlace& s, int32_t columns, int32_t rows, int32_t& cx, int32_t& cy);

// map_copy_block: a copy of the target (made unique only when something is copied) with the source's
// block (sx, sy, w, h) at (x, y), both rectangles clipped.
void map_copy_cells(MapHandle& target, int64_t x, int64_t y, const MapHandle& source, int64_t sx, int64_t sy,
                    int64_t w, int64_t h);

} // namespace kuvix

namespace kuvix {

// The main sprites as the cell elements read them; the sprite module sets both. Until it does, every
// sprite stands where it starts (cell (0, 0), direction 0) and never moves.
extern SpritePlace (*g_sprite_place)(int32_t sprite);
extern void (*g_sprite_wait_stopped)(int32_t sprite);

} // namespace kuvix
