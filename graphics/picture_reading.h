// A picture read from the program's read channel, as the picture elements read one, and a picture's
// colours: other element libraries (the 3D textures) read their pictures through it.
#pragma once
#include <cstdint>

#include "foundation/handles.h"

namespace kuvix {

// The picture file (BMP, AVI frame or JPEG) at the read position; on failure the empty picture, the
// position back where it was and the file error flag set.
PictureHandle picture_read_from_channel();

// The picture's palette indices, bottom row first (a packed picture is unpacked first).
const uint8_t* picture_pixels(const PictureHandle& picture);
// The colour value 0xTTBBGGRR of a palette index.
uint32_t palette_color_value(uint8_t index);

} // namespace kuvix
