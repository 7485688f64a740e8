// Lossless coder of 8-bit pixel arrays (icons, pictures, sprite phases): literals, copies from the left,
// runs, copies of the row below in storage order, and two-colour dithering.
#pragma once
#include <cstdint>

namespace kuvix {

// Decodes into dst until `length` pixels are produced, the source ends, or an operation refers before the
// start of the array; pixels not produced keep their old values. Reads at most src_size bytes, writes at
// most `length` bytes. A width above length or of 1 or less is taken as length. Returns the pixels produced.
uint32_t pixel_codec_decode(uint8_t* dst, uint32_t length, uint32_t width, const uint8_t* src,
                            uint32_t src_size);

// The largest encoding of `length` pixels: a literal (9 bits) per pixel, plus the last control word.
constexpr uint32_t pixel_codec_bound(uint32_t length) {
    return length + (length + 15) / 16 * 2 + 2;
}

// Encodes `length` pixels with the greedy strategy into dst, which must hold pixel_codec_bound(length)
// bytes. Returns the bytes written (0 for no pixels).
uint32_t pixel_codec_encode(uint8_t* dst, const uint8_t* src, uint32_t length, uint32_t width);

} // namespace kuvix
