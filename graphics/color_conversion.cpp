/*
 * Converts colours to palette indices, carrying the error of each choice to neighbouring pixels
 * where diffusion is wanted. The diffusion state is one error row that starts zeroed, is
 * overwritten from left to right as each picture row is converted, and is freed at the end. Colour
 * tables are mapped entry by entry without diffusion. Filter pixels give the two reserved indices
 * channels of their own, and the way back decides on those channels before it looks at the colour.
 */
#include "graphics/color_conversion.h"

#include <cstring>

#include "foundation/memory.h"
#include "graphics/pictures.h"

namespace kuvix {

void diffusion_begin(Diffusion& d, int32_t width) {
    // Three channels for every column and both margins: width 10 needs 36 values. The zeros mean
    // that the first row sees no error from above.
    size_t bytes = size_t(3) * size_t(width + 2) * sizeof(int32_t);
    d.errors = static_cast<int32_t*>(memory_alloc(static_cast<ptrdiff_t>(bytes)));
    std::memset(d.errors, 0, bytes);
    d.width = width;
}

void diffusion_end(Diffusion& d) {
    memory_free(d.errors);
    d.errors = nullptr;
}

// Uses the same arithmetic as diffuse_pixel. Until they are overwritten, e[0] to e[2] hold the
// errors of the pixel above, and e[3] to e[5] those of the pixel above right; at the last column
// these are the zero margin.
void diffuse_row(Diffusion& d, const uint8_t* bgr, int32_t step, bool reserved, uint8_t* out) {
    // The tables and this row's left error in locals: the stores into out may alias anything.
    const uint8_t* const table = g_palette.rgb_index;
    const PaletteEntry* const palette = g_palette.header.colors;
    int32_t* e = d.errors + 3;
    int32_t left_b = 0, left_g = 0, left_r = 0;
    const int32_t width = d.width;
    for (int32_t x = 0; x < width; ++x, bgr += step, e += 3) {
        const int32_t b = bgr[0], g = bgr[1], r = bgr[2];
        if (reserved && ((r == 149 && g == 34 && b == 140) || (r == 97 && g == 30 && b == 111))) {
            out[x] = r == 149 ? COLOR_TRANSPARENT : COLOR_SHADOW;
            e[0] = e[1] = e[2] = left_b = left_g = left_r = 0;
            continue;
        }
        auto adjust = [](int32_t c, int32_t sum) {
            // Errors are shown minus wanted, so their sum is subtracted: c = 100 with sum = 16
            // gives 90.
            int32_t v = c - 5 * sum / 8;
            return v < 0 ? 0 : (v > 255 ? 255 : v);
        };
        const int32_t ab = adjust(b, left_b + e[0] + e[3]);
        const int32_t ag = adjust(g, left_g + e[1] + e[4]);
        const int32_t ar = adjust(r, left_r + e[2] + e[5]);
        const uint8_t i = table[((ab >> 2) << 12) | ((ag >> 2) << 6) | (ar >> 2)];
        const PaletteEntry& p = palette[i];
        // The error is taken against the source colour, not the adjusted one.
        e[0] = left_b = p.blue - b;
        e[1] = left_g = p.green - g;
        e[2] = left_r = p.red - r;
        out[x] = i;
    }
}

void expand_rgb555_row(const uint8_t* src, int32_t width, uint8_t* bgr) {
    for (int32_t x = 0; x < width; ++x) {
        uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
        uint32_t b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
        // Repeating the top bits below stretches the range fully: 31 becomes 255, 16 becomes 132
        // and 0 stays 0.
        bgr[3 * x] = static_cast<uint8_t>((b << 3) | (b >> 2));
        bgr[3 * x + 1] = static_cast<uint8_t>((g << 3) | (g >> 2));
        bgr[3 * x + 2] = static_cast<uint8_t>((r << 3) | (r >> 2));
    }
}

void translation_table(const uint8_t* colors, int32_t count, uint8_t out[256]) {
    // The match is on raw bytes, so PaletteEntry must keep the byte order of the colour table,
    // fourth byte included.
    const uint8_t* transparent = reinterpret_cast<const uint8_t*>(&g_palette.header.colors[0]);
    const uint8_t* shadow = reinterpret_cast<const uint8_t*>(&g_palette.header.colors[1]);
    for (int32_t i = 0; i < 256; ++i) {
        if (i >= count) {
            out[i] = COLOR_BLACK;
            continue;
        }
        const uint8_t* c = colors + 4 * i;
        if (std::memcmp(c, transparent, 4) == 0)
            out[i] = COLOR_TRANSPARENT;
        else if (std::memcmp(c, shadow, 4) == 0)
            out[i] = COLOR_SHADOW;
        else
            out[i] = rgb_to_index(c[2], c[1], c[0]);
    }
}

FilterPixel filter_pixel(uint8_t index) {
    if (index == COLOR_TRANSPARENT) return {0, 0, 0, 255, 0};
    if (index == COLOR_SHADOW) return {0, 0, 0, 0, 255};
    const PaletteEntry& e = g_palette.header.colors[index];
    return {e.blue, e.green, e.red, 0, 0};
}

FilterPixel* picture_to_filter_pixels(const PictureHandle& picture) {
    const uint8_t* src = picture_pixels(picture);
    int64_t n = picture_size(*picture);
    FilterPixel table[256];
    for (int i = 0; i < 256; ++i) table[i] = filter_pixel(static_cast<uint8_t>(i));
    auto* out =
        static_cast<FilterPixel*>(memory_alloc(static_cast<ptrdiff_t>(n * int64_t(sizeof(FilterPixel)))));
    for (int64_t i = 0; i < n; ++i) out[i] = table[src[i]];
    return out;
}

PictureHandle filter_pixels_to_picture(const FilterPixel* pixels, int32_t width, int32_t height,
                                       bool dither) {
    PictureHandle result = picture_create(width, height);
    uint8_t* out = result->pixels;
    Diffusion d;
    if (dither) diffusion_begin(d, width);
    for (int32_t y = 0; y < height; ++y) {
        const FilterPixel* row = pixels + int64_t(y) * width;
        uint8_t* o = out + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            const FilterPixel& p = row[x];
            uint8_t index;
            // Transparency is decided first, then the sum: transparency 100 with shadow 60 makes
            // 160 and counts as shadow.
            if (p.transparency > 128)
                index = COLOR_TRANSPARENT;
            else if (p.transparency + p.shadow > 128)
                index = COLOR_SHADOW;
            else {
                o[x] = dither ? diffuse_pixel(d, x, p.blue, p.green, p.red)
                              : rgb_to_index(p.red, p.green, p.blue);
                continue;
            }
            o[x] = index;
            // Without this the column would keep its error from the row above, and the next pixel
            // would read it as its left neighbour's.
            if (dither) diffuse_none(d, x);
        }
    }
    if (dither) diffusion_end(d);
    return result;
}

} // namespace kuvix
