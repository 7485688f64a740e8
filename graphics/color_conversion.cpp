#include "graphics/color_conversion.h"

#include <cstring>

#include "foundation/memory.h"
#include "graphics/pictures.h"

namespace kuvix {

void diffusion_begin(Diffusion& d, int32_t width) {
    size_t bytes = size_t(3) * size_t(width + 2) * sizeof(int32_t);
    d.errors = static_cast<int32_t*>(memory_alloc(static_cast<ptrdiff_t>(bytes)));
    std::memset(d.errors, 0, bytes);
    d.width = width;
}

void diffusion_end(Diffusion& d) {
    memory_free(d.errors);
    d.errors = nullptr;
}

void diffuse_row(Diffusion& d, const uint8_t* bgr, int32_t step, bool reserved, uint8_t* out) {
    for (int32_t x = 0; x < d.width; ++x, bgr += step) {
        uint8_t b = bgr[0], g = bgr[1], r = bgr[2];
        if (reserved) {
            if (r == 149 && g == 34 && b == 140) {
                out[x] = COLOR_TRANSPARENT;
                diffuse_none(d, x);
                continue;
            }
            if (r == 97 && g == 30 && b == 111) {
                out[x] = COLOR_SHADOW;
                diffuse_none(d, x);
                continue;
            }
        }
        out[x] = diffuse_pixel(d, x, b, g, r);
    }
}

void expand_rgb555_row(const uint8_t* src, int32_t width, uint8_t* bgr) {
    for (int32_t x = 0; x < width; ++x) {
        uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
        uint32_t b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
        bgr[3 * x] = static_cast<uint8_t>((b << 3) | (b >> 2));
        bgr[3 * x + 1] = static_cast<uint8_t>((g << 3) | (g >> 2));
        bgr[3 * x + 2] = static_cast<uint8_t>((r << 3) | (r >> 2));
    }
}

void translation_table(const uint8_t* colors, int32_t count, uint8_t out[256]) {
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
            if (dither) diffuse_none(d, x);
        }
    }
    if (dither) diffusion_end(d);
    return result;
}

} // namespace kuvix
