// A picture read from the program's read channel, as the picture elements read one: other element
// libraries (the 3D textures) read their pictures through it.
#pragma once
#include "foundation/handles.h"

namespace kuvix {

// The picture file (BMP, AVI frame or JPEG) at the read position; on failure the empty picture, the
// position back where it was and the file error flag set.
PictureHandle picture_read_from_channel();

} // namespace kuvix
