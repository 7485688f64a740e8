// BMP pictures: reading the bitmap stream (1 to 32 bits, RLE4 and RLE8) into palette indices, and
// writing a picture as an RLE8 file with the palette's 224 colours.
#pragma once
#include <cstdint>

#include "foundation/handles.h"
#include "graphics/byte_stream.h"

namespace kuvix {

// What a reader may hold for one picture: a file's pixels at most READ_PIXEL_LIMIT (8192 x 8192, or
// 32768 x 2048), the bytes it keeps in memory while decoding at most READ_BUFFER_LIMIT (three bytes a
// pixel). A 32-bit process can always have both, so a file, however it is made, fails with the error
// flag instead of running the memory out.
constexpr int64_t READ_PIXEL_LIMIT = int64_t(1) << 26;
constexpr int64_t READ_BUFFER_LIMIT = int64_t(3) << 26;

constexpr uint32_t BMP_FILE_HEADER_SIZE = 14;
constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
constexpr uint32_t BMP_WRITTEN_DATA_OFFSET = 950; // file header, info header, 224 colours

// The bitmap stream: the info header (40 bytes or longer, by its size field), the colour table, the
// pixels. False for anything the reader does not accept; *out is set only on success.
bool bmp_decode_stream(const uint8_t* stream, int64_t size, PictureHandle* out);

// The RLE8 coding of one row into out (room for 2 x width + 2 bytes), ending with the end-of-line
// escape; gives the bytes written.
int32_t bmp_encode_row(const uint8_t* row, int32_t width, uint8_t* out);

// The whole BMP file of a picture.
void bmp_write(const ByteSink& sink, const PictureHandle& picture);

} // namespace kuvix
