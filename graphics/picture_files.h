// Reading a picture file (BMP, the first frame of an uncompressed AVI, JPEG) and writing one (BMP).
#pragma once
#include "foundation/handles.h"
#include "graphics/byte_stream.h"

namespace kuvix {

// Reads the picture at the source's position. On success *out is the picture and the source stands
// behind it; on a format failure the source is back where it was and *out is untouched.
bool picture_read(const ByteSource& source, PictureHandle* out);

// The first 16-bit frame of an uncompressed AVI at the source's position.
bool avi_read_frame(const ByteSource& source, PictureHandle* out);

// Writes the picture as a BMP file (RLE8, the 224 palette colours).
void picture_write(const ByteSink& sink, const PictureHandle& picture);

} // namespace kuvix
