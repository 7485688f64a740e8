/*
 * Without a map 0, the pool's empty record is read, so no null check is needed.
 */
#include "executor/playfield_map.h"

#include "foundation/pools.h"

namespace kuvix {

void playfield_map_cells(int32_t& width, int32_t& height) {
    const MapRecord* map = map_pool.get(0).get();
    width = map->width < 1 ? 1 : map->width;
    height = map->height < 1 ? 1 : map->height;
}

} // namespace kuvix
