// True colour to palette indices: error diffusion a row at a time, and the five-channel filter pixels
// that smoothing works on.
#pragma once
#include <cstdint>

#include "foundation/handles.h"
#include "graphics/palette.h"

namespace kuvix {

// Error diffusion over one picture: one error row of blue, green, red per column with a zero margin
// column on each side. Columns left of the one being converted hold this row's errors, the others the
// previous row's. Rows are fed in storage order.
struct Diffusion {
    int32_t* errors = nullptr; // 3 x (width + 2)
    int32_t width = 0;
};
void diffusion_begin(Diffusion& d, int32_t width);
void diffusion_end(Diffusion& d);

// The index of pixel x (channels 0..255) with the errors of its neighbours taken in; stores its error.
inline uint8_t diffuse_pixel(Diffusion& d, int32_t x, int32_t blue, int32_t green, int32_t red) {
    int32_t* e = d.errors + 3 * (x + 1);
    auto adjust = [](int32_t c, int32_t left, int32_t up, int32_t upright) {
        int32_t v = c - 5 * (left + up + upright) / 8;
        return v < 0 ? 0 : (v > 255 ? 255 : v);
    };
    int32_t b = adjust(blue, e[-3], e[0], e[3]);
    int32_t g = adjust(green, e[-2], e[1], e[4]);
    int32_t r = adjust(red, e[-1], e[2], e[5]);
    uint8_t i = rgb_to_index(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    const PaletteEntry& p = g_palette.header.colors[i];
    e[0] = p.blue - blue;
    e[1] = p.green - green;
    e[2] = p.red - red;
    return i;
}
// A pixel that takes a reserved index stores no error.
inline void diffuse_none(Diffusion& d, int32_t x) {
    int32_t* e = d.errors + 3 * (x + 1);
    e[0] = e[1] = e[2] = 0;
}

// One row of blue, green, red pixels, `step` bytes apart, into indices. With `reserved`, the exact
// reserved colours give 0 and 1.
void diffuse_row(Diffusion& d, const uint8_t* bgr, int32_t step, bool reserved, uint8_t* out);

// 16-bit pixels (5 bits each of red, green, blue, blue lowest) widened to 8-bit blue, green, red.
void expand_rgb555_row(const uint8_t* src, int32_t width, uint8_t* bgr);

// A 256-entry translation of a colour table (blue, green, red, reserved entries): an entry equal in all
// four bytes to palette entry 0 or 1 gives that index, others the nearest colour, missing entries 223.
void translation_table(const uint8_t* colors, int32_t count, uint8_t out[256]);

// Filter pixels: blue, green, red, transparency and shadow.
struct FilterPixel {
    uint8_t blue, green, red, transparency, shadow;
};
FilterPixel filter_pixel(uint8_t index);
// The picture's pixels as filter pixels (width x height, new buffer from memory_alloc).
FilterPixel* picture_to_filter_pixels(const PictureHandle& picture);
// Filter pixels back to a new picture: mostly transparent gives 0, mostly shadow 1, otherwise the
// colour (diffused when dithering).
PictureHandle filter_pixels_to_picture(const FilterPixel* pixels, int32_t width, int32_t height, bool dither);

} // namespace kuvix
