// JPEG pictures through the JPEG library: decompression only, into palette indices by error diffusion.
#pragma once
#include "foundation/handles.h"
#include "graphics/byte_stream.h"

namespace kuvix {

// Decodes the JPEG data at the source's position (floating-point inverse transform, no quantisation,
// no dithering). Library errors come back as false, never as the end of the process. On success the
// source stands behind the data the decoder used.
bool jpeg_decode(const ByteSource& source, PictureHandle* out);

} // namespace kuvix
