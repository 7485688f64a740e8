// The size of the playfield map (map 0 of the map pool), which sizes the main window and full screen.
#pragma once
#include <cstdint>

namespace kuvix {

// Map 0's width and height in cells (each at least 1).
void playfield_map_cells(int32_t& width, int32_t& height);

} // namespace kuvix
