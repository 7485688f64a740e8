// Resources of a program taken from ordinary files: BMP pictures, WAV sounds; the palette they map to; and
// the run-time's own LOADER resource made from that palette.
#pragma once
#include "image/image_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kuvix::tools {

// Palette indices, bottom row first (the run-time's storage order).
struct PixelImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Reads an uncompressed BMP (1, 4, 8, 24 or 32 bits); every colour goes through the palette mapping.
bool load_bmp(const std::vector<uint8_t>& file, PixelImage& out, std::string& error);

// Reads a RIFF WAVE file into a sound item (a non-PCM sound keeps its format block in front of the data).
bool load_wav(const std::vector<uint8_t>& file, SoundItem& out, std::string& error);

// Compresses pixels with the pixel codec, rows of the image's width.
std::vector<uint8_t> pack_pixels(const PixelImage& image);

// The 224 palette colours as blue, green, red, 0: the PALETTE section an editor writes.
std::vector<uint8_t> default_palette_bytes();

// The palette index of a true colour (the reserved transparent and shadow colours keep theirs).
uint8_t map_colour(uint8_t red, uint8_t green, uint8_t blue);

// The LOADER resource: the 6-byte header and the block-coded colour lookup table. Empty when the encoded
// table would not decode back exactly.
std::vector<uint8_t> build_loader_resource();

} // namespace kuvix::tools
