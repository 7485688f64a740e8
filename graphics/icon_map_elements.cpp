// The icon and map elements: icons from the back buffer, maps and files; map sizes, cell numbers and
// switches; the cells of the playfield map under and in front of the main sprites.
#include <cmath>

#include "exec/exec.h"
#include "foundation/pools.h"
#include "graphics/element_helpers.h"
#include "graphics/ico.h"
#include "graphics/map_cells.h"
#include "graphics/picture_transforms.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"
#include "graphics/resource_channels.h"
#include "graphics/tables.h"

namespace kuvix {

namespace {

// Map coordinates: cells, rounded; far values stay far.
int64_t cells_of(double v) {
    // NaN fails this comparison and becomes -1e12, a cell outside the map. With both bounds at
    // 1e12, sums such as position plus size in map_copy_cells stay far inside int64_t: 1e12 + 1e12
    // is only 2e12.
    constexpr double FAR = 1e12;
    if (!(v > -FAR)) return -int64_t(FAR);
    return v > FAR ? int64_t(FAR) : to_int64(v);
}

void exec_icon_empty(const ExecItem*, IconHandle* out) {
    *out = IconHandle();
}

void exec_icon_get(const ExecItem* self, IconHandle* out) {
    Operands op(self);
    // The declarators are initialised one after the other, so x takes the first operand and y the
    // second; as arguments of one call their order would not be fixed.
    int64_t x = units_to_pixels(op.number()), y = units_to_pixels(op.number());
    *out = canvas_icon(playfield_canvas(), x, y);
}

// Slots: map, x, y.
void exec_map_icon(const ExecItem* self, IconHandle* out) {
    Operands op(self);
    MapHandle map;
    op.map(&map);
    int64_t x = cells_of(op.number()), y = cells_of(op.number());
    const MapCell* cell = map_cell(map, x, y);
    *out = cell != nullptr ? cell->icon : IconHandle();
}

void exec_read_icon(const ExecItem*, IconHandle* out) {
    *out = read_resource<IconHandle>(icon_read);
}

// The playfield map's cell under (AHEAD false) or in front of the main sprite, or nullptr.
MapCell* sprite_cell(int32_t sprite, bool ahead, int32_t& cx, int32_t& cy) {
    // cx and cy are written only when the sprite's cell lies on the map, so callers must see a
    // non-null result before they use them.
    if (map_pool.count() == 0) return nullptr;
    SpritePlace place = g_sprite_place(sprite);
    const MapRecord* map = map_pool[0].get();
    bool valid = ahead ? cell_ahead_of_sprite(place, map->width, map->height, cx, cy)
                       : cell_under_sprite(place, map->width, map->height, cx, cy);
    return valid ? map_cell(map_pool[0], cx, cy) : nullptr;
}

template <int32_t SPRITE, bool AHEAD> void exec_sprite_icon(const ExecItem*, IconHandle* out) {
    int32_t cx, cy;
    const MapCell* cell = sprite_cell(SPRITE, AHEAD, cx, cy);
    *out = cell != nullptr ? cell->icon : IconHandle();
}

template <int32_t SPRITE, bool AHEAD> void exec_set_sprite_icon(const ExecItem* self) {
    Operands op(self);
    IconHandle icon;
    op.icon(&icon);
    // The wait has to come before sprite_cell: a place read while the sprite still moves could
    // name a cell it is about to leave.
    g_sprite_wait_stopped(SPRITE);
    int32_t cx, cy;
    const MapCell* cell = sprite_cell(SPRITE, AHEAD, cx, cy);
    // An empty icon leaves the cell as it is, and so does the icon already there, which spares
    // map_make_unique and the redraw.
    if (icon.is_empty() || cell == nullptr || cell->icon == icon) return;
    // The write goes through the pointer map_make_unique returns, not through cell, which may
    // point at cells another map handle shares. The row is widened to 64 bits before the
    // multiplication.
    map_make_unique(map_pool[0])[int64_t(cy) * map_pool[0]->width + cx].icon = icon;
    // A cell is 32 pixels square and both corners belong to the rectangle: cell (3, 2) marks (96,
    // 64) to (127, 95).
    mark_dirty_rect(cx * 32, cy * 32, cx * 32 + 31, cy * 32 + 31);
}

// Slots: width, height (truncated; below 1 the playfield map's).
void exec_map_new(const ExecItem* self, MapHandle* out) {
    Operands op(self);
    // Truncation comes before the test against 1: 12.7 gives 12, while 0.9 becomes 0 and takes the
    // playfield map's side.
    double w = std::trunc(op.number()), h = std::trunc(op.number());
    const MapRecord* playfield = map_pool.get(0).get();
    // NaN also fails w >= 1 and takes the playfield's width. The cap at 1e9 precedes the cast
    // because converting a double beyond int64_t's range is undefined. Width and height fall back
    // independently.
    int64_t width = w >= 1 ? (w > 1e9 ? int64_t(1e9) : static_cast<int64_t>(w)) : playfield->width;
    int64_t height = h >= 1 ? (h > 1e9 ? int64_t(1e9) : static_cast<int64_t>(h)) : playfield->height;
    *out = map_create(width, height);
}

// Slots: target map, x, y, source map, source x, source y, width, height.
void exec_map_copy_block(const ExecItem* self, MapHandle* out) {
    Operands op(self);
    MapHandle target, source;
    op.map(&target);
    int64_t x = cells_of(op.number()), y = cells_of(op.number());
    op.map(&source);
    int64_t v[4];
    // The loop fills source x, source y, width and height in slot order. target is a local handle
    // that map_copy_cells changes, and it is the result even if clipping leaves nothing to copy.
    for (int64_t& k : v) k = cells_of(op.number());
    map_copy_cells(target, x, y, source, v[0], v[1], v[2], v[3]);
    *out = target;
}

double exec_map_width(const ExecItem* self) {
    Operands op(self);
    MapHandle map;
    op.map(&map);
    return map->width;
}

double exec_map_height(const ExecItem* self) {
    Operands op(self);
    MapHandle map;
    op.map(&map);
    return map->height;
}

// Slots: map, x, y; the cell's parameter word, 0 outside the map.
uint32_t map_cell_value(const ExecItem* self) {
    Operands op(self);
    MapHandle map;
    op.map(&map);
    int64_t x = cells_of(op.number()), y = cells_of(op.number());
    const MapCell* cell = map_cell(map, x, y);
    return cell != nullptr ? cell->value : 0;
}

// K counts from 0 here, so K = 0 is number 1, whereas the switch templates count from 1 as
// cell_switch_bit expects.
template <int K> double exec_map_cell_number(const ExecItem* self) {
    return cell_number(map_cell_value(self), CELL_NUMBER[K]);
}

template <int K> uint8_t exec_map_cell_switch(const ExecItem* self) {
    // The comparison is needed before narrowing: the switch bits are 27 to 31, and a bare
    // conversion to uint8_t would keep only bits 0 to 7 and give 0.
    return (map_cell_value(self) & cell_switch_bit(K)) != 0;
}

template <int32_t SPRITE, int K> double exec_cell_number(const ExecItem*) {
    int32_t cx, cy;
    const MapCell* cell = sprite_cell(SPRITE, false, cx, cy);
    return cell != nullptr ? cell_number(cell->value, CELL_NUMBER[K]) : 0;
}

template <int32_t SPRITE, int K> void exec_set_cell_number(const ExecItem* self) {
    Operands op(self);
    int32_t number = to_int32(op.number());
    int32_t cx, cy;
    // Tested before map_make_unique, so a sprite off the map changes nothing. The pointer serves
    // this test alone; the write needs the cell in the unique map.
    if (sprite_cell(SPRITE, false, cx, cy) == nullptr) return;
    MapCell& cell = map_make_unique(map_pool[0])[int64_t(cy) * map_pool[0]->width + cx];
    // Only the number's low bits are stored, and the word's other fields stay: 1030 in a 10-bit
    // field becomes 6, -1 becomes 1023, and 130 in the 7-bit field becomes 2.
    cell.value = cell_with_number(cell.value, CELL_NUMBER[K], number);
}

template <int32_t SPRITE, int K> uint8_t exec_cell_switch(const ExecItem*) {
    int32_t cx, cy;
    const MapCell* cell = sprite_cell(SPRITE, false, cx, cy);
    return cell != nullptr && (cell->value & cell_switch_bit(K)) != 0;
}

template <int32_t SPRITE, int K> void exec_set_cell_switch(const ExecItem* self) {
    Operands op(self);
    bool on = op.truth();
    int32_t cx, cy;
    if (sprite_cell(SPRITE, false, cx, cy) == nullptr) return;
    MapCell& cell = map_make_unique(map_pool[0])[int64_t(cy) * map_pool[0]->width + cx];
    // Just bit 26 + K changes: switch 1 works on 1 << 27, and the remaining switches and the three
    // numbers keep their bits.
    cell.value = on ? cell.value | cell_switch_bit(K) : cell.value & ~cell_switch_bit(K);
}

constexpr ValueType N = ValueType::NUMBER, B = ValueType::TRUTH, I = ValueType::ICON, M = ValueType::MAP;
// A copy width or height this large is cut by map_copy_cells to what both maps hold from the
// starting cells on.
constexpr double WHOLE = 2000000;

constexpr SlotSpec ICON_GET_SLOTS[] = {{EL_background_block_x, N, 0}, {EL_background_block_y, N, 0}};
// The order must be that of the op calls in exec_map_icon and map_cell_value, which share these
// slots.
constexpr SlotSpec CELL_SLOTS[] = {{EL_map_operand, M, 0}, {EL_map_cell_x, N, 0}, {EL_map_cell_y, N, 0}};
constexpr SlotSpec MAP_NEW_SLOTS[] = {{EL_map_new_width, N, 0}, {EL_map_new_height, N, 0}};
constexpr SlotSpec COPY_SLOTS[] = {{EL_map_operand, M, 0},        {EL_map_cell_x, N, 0},
                                   {EL_map_cell_y, N, 0},         {EL_map_copy_source, M, 0},
                                   {EL_map_copy_source_x, N, 0},  {EL_map_copy_source_y, N, 0},
                                   {EL_map_copy_width, N, WHOLE}, {EL_map_copy_height, N, WHOLE}};

// The cell properties of the main sprites: even ids sprite 0, odd ids sprite 1.
#define CELL_NUMBER_ROWS(id0, id1, k)                                                                        \
    nullary<exec_cell_number<0, k>>(id0), nullary<exec_cell_number<1, k>>(id1),                              \
        operand<exec_set_cell_number<0, k>>(id0, N), operand<exec_set_cell_number<1, k>>(id1, N)
#define CELL_SWITCH_ROWS(id0, id1, k)                                                                        \
    nullary<exec_cell_switch<0, k>>(id0), nullary<exec_cell_switch<1, k>>(id1),                              \
        operand<exec_set_cell_switch<0, k>>(id0, B), operand<exec_set_cell_switch<1, k>>(id1, B)

// An id that can be both read and set has two rows: a nullary one whose executor gives the value,
// and an operand one whose executor takes it, as with EL_icon_ahead_0.
const ElementRow ICON_MAP_ROWS[] = {
    nullary<exec_icon_empty>(EL_icon_empty),
    slots<exec_icon_get>(EL_icon_get, ICON_GET_SLOTS),
    slots<exec_map_icon>(EL_map_icon, CELL_SLOTS),
    nullary<exec_sprite_icon<0, true>>(EL_icon_ahead_0),
    nullary<exec_sprite_icon<1, true>>(EL_icon_ahead_1),
    nullary<exec_sprite_icon<0, false>>(EL_icon_below_0),
    nullary<exec_sprite_icon<1, false>>(EL_icon_below_1),
    operand<exec_set_sprite_icon<0, true>>(EL_icon_ahead_0, I),
    operand<exec_set_sprite_icon<1, true>>(EL_icon_ahead_1, I),
    operand<exec_set_sprite_icon<0, false>>(EL_icon_below_0, I),
    operand<exec_set_sprite_icon<1, false>>(EL_icon_below_1, I),
    nullary<exec_read_icon>(EL_file_icon),
    optional_operand<exec_write_resource<IconHandle, icon_write>, I>(EL_file_icon),
    slots<exec_map_new>(EL_map_new, MAP_NEW_SLOTS),
    slots<exec_map_copy_block>(EL_map_copy_block, COPY_SLOTS),
    optional_operand<exec_map_width, M>(EL_map_width),
    optional_operand<exec_map_height, M>(EL_map_height),
    slots<exec_map_cell_number<0>>(EL_map_cell_number1, CELL_SLOTS),
    slots<exec_map_cell_number<1>>(EL_map_cell_number2, CELL_SLOTS),
    slots<exec_map_cell_number<2>>(EL_map_cell_number3, CELL_SLOTS),
    slots<exec_map_cell_switch<1>>(EL_map_cell_switch1, CELL_SLOTS),
    slots<exec_map_cell_switch<2>>(EL_map_cell_switch2, CELL_SLOTS),
    slots<exec_map_cell_switch<3>>(EL_map_cell_switch3, CELL_SLOTS),
    slots<exec_map_cell_switch<4>>(EL_map_cell_switch4, CELL_SLOTS),
    slots<exec_map_cell_switch<5>>(EL_map_cell_switch5, CELL_SLOTS),
    CELL_NUMBER_ROWS(EL_cell0_number1, EL_cell1_number1, 0),
    CELL_NUMBER_ROWS(EL_cell0_number2, EL_cell1_number2, 1),
    CELL_NUMBER_ROWS(EL_cell0_number3, EL_cell1_number3, 2),
    CELL_SWITCH_ROWS(EL_cell0_switch1, EL_cell1_switch1, 1),
    CELL_SWITCH_ROWS(EL_cell0_switch2, EL_cell1_switch2, 2),
    CELL_SWITCH_ROWS(EL_cell0_switch3, EL_cell1_switch3, 3),
    CELL_SWITCH_ROWS(EL_cell0_switch4, EL_cell1_switch4, 4),
    CELL_SWITCH_ROWS(EL_cell0_switch5, EL_cell1_switch5, 5),
};

} // namespace

const ElementTable ICON_MAP_ELEMENTS = element_table(ICON_MAP_ROWS);

} // namespace kuvix
