// Icon files (ICO): reading the 32 x 32 or 16 x 16 image of 16 or 256 colours, writing the 2238-byte
// 256-colour file; and the monochrome cursor made from an icon.
#pragma once
#include <cstdint>

#include "foundation/handles.h"
#include "graphics/byte_stream.h"

namespace kuvix {

constexpr int32_t ICO_WRITTEN_SIZE = 2238;

// Reads the icon file at the source's position. On success the source stands behind the largest
// image its directory names (at most the end of the bytes); on failure it is back where it was.
bool icon_read(const ByteSource& source, IconHandle* out);

// The icon as a 256-colour ICO file (ICO_WRITTEN_SIZE bytes).
void icon_write_bytes(const uint8_t pixels[1024], uint8_t out[ICO_WRITTEN_SIZE]);
void icon_write(const ByteSink& sink, const IconHandle& icon);

// A 32 x 32 monochrome cursor: AND and XOR planes, top row first, 4 bytes a row; the hot spot counted
// from the top-left corner.
struct CursorPlanes {
    uint8_t and_plane[128];
    uint8_t xor_plane[128];
    int32_t hot_x, hot_y;
};
void icon_cursor_planes(const uint8_t pixels[1024], CursorPlanes& out);

} // namespace kuvix
