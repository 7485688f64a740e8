/*
 * Turns palette pictures into texel data for the active renderer and keeps the result in a cache
 * attached to each picture. prepare_texture comes first: it picks size and mip levels from the
 * renderer's limits without building any texels. texture_texels then builds all levels in the
 * layout asked for and hands out the same memory until another layout is wanted or the texels are
 * dropped. forget_texture_levels undoes the preparation, so prepare_texture must run again before
 * texels can be had.
 */
#include "engine3d/renderers/textures.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine3d/scene.h"
#include "foundation/memory.h"
#include "graphics/picture_reading.h"

namespace kuvix {

namespace {

constexpr uint8_t COLOR_TRANSPARENT = 0, COLOR_SHADOW = 1;

// The limit of 2^30 stops the doubling before a 32-bit integer overflows.
int32_t smallest_pow2_at_least(int64_t side) {
    int32_t p = 1;
    while (p < side && p < (1 << 30)) p <<= 1;
    return p;
}

// Straight colour of every picture pixel, top row first: index 0 transparent black, 1 opaque black.
struct ColorTexel {
    uint8_t r, g, b, a;
};

std::vector<ColorTexel> expand_picture(const PictureHandle& picture, bool& has_index0) {
    const uint8_t* pixels = picture_pixels(picture);
    int64_t w = picture->width, h = picture->height;
    std::vector<ColorTexel> out(static_cast<size_t>(w * h));
    has_index0 = false;
    for (int64_t y = 0; y < h; ++y) {
        // Picture rows are stored bottom-up, so they are read from the last one backwards to give
        // the top row first.
        const uint8_t* row = pixels + (h - 1 - y) * w;
        for (int64_t x = 0; x < w; ++x) {
            uint8_t index = row[x];
            ColorTexel& t = out[static_cast<size_t>(y * w + x)];
            if (index == COLOR_TRANSPARENT) {
                has_index0 = true;
                t = {0, 0, 0, 0};
            } else if (index == COLOR_SHADOW) {
                t = {0, 0, 0, 255};
            } else {
                // The palette value holds red in its lowest byte, then green and blue. The top
                // byte is transparency, the reverse of alpha: 0 becomes 255, fully opaque.
                uint32_t v = palette_color_value(index);
                t = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(255 - (v >> 24))};
            }
        }
    }
    return out;
}

// The level's texel at (x, y): the mean of the source texels its area covers (at least the nearest).
ColorTexel sample(const std::vector<ColorTexel>& src, int64_t sw, int64_t sh, int64_t x, int64_t y, int64_t w,
                  int64_t h) {
    // When shrinking, neighbouring areas meet without overlap: from 8 texels to 3, texel 1 covers
    // sources 2 to 4. When enlarging, an area can be empty: from 2 to 4, texel 0 runs from 0 to 0
    // and is widened to one source texel, which also keeps n above zero.
    int64_t x0 = x * sw / w, x1 = (x + 1) * sw / w, y0 = y * sh / h, y1 = (y + 1) * sh / h;
    if (x1 <= x0) x1 = x0 + 1;
    if (y1 <= y0) y1 = y0 + 1;
    uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
    for (int64_t sy = y0; sy < y1; ++sy)
        for (int64_t sx = x0; sx < x1; ++sx) {
            const ColorTexel& t = src[static_cast<size_t>(sy * sw + sx)];
            r += t.r, g += t.g, b += t.b, a += t.a, ++n;
        }
    // Adding half of n before dividing rounds to the nearest value.
    return {uint8_t((r + n / 2) / n), uint8_t((g + n / 2) / n), uint8_t((b + n / 2) / n),
            uint8_t((a + n / 2) / n)};
}

void write_texel(uint8_t* out, TexelLayout layout, const ColorTexel& t) {
    switch (layout) {
    case TEXELS_A8R8G8B8: {
        uint32_t v = texel_a8r8g8b8(t.r, t.g, t.b, t.a);
        // The packed layouts are copied as whole integers, in the machine's byte order, while RGBA
        // and BGR fix the order of their bytes.
        std::memcpy(out, &v, 4);
        break;
    }
    case TEXELS_RGBA: out[0] = t.r, out[1] = t.g, out[2] = t.b, out[3] = t.a; break;
    case TEXELS_BGR: out[0] = t.b, out[1] = t.g, out[2] = t.r; break;
    case TEXELS_R5G6B5:
    case TEXELS_A1R5G5B5:
    case TEXELS_A4R4G4B4: {
        uint16_t v = layout == TEXELS_R5G6B5     ? texel_r5g6b5(t.r, t.g, t.b)
                     : layout == TEXELS_A1R5G5B5 ? texel_a1r5g5b5(t.r, t.g, t.b, t.a)
                                                 : texel_a4r4g4b4(t.r, t.g, t.b, t.a);
        std::memcpy(out, &v, 2);
        break;
    }
    default: break;
    }
}

TextureCache* cache_for(PictureRecord* picture) {
    if (!picture->texture_cache) {
        // The hook is set along with the first cache, so the function that frees caches is known
        // as soon as there is one to free.
        g_free_texture_cache = free_texture_cache;
        picture->texture_cache = new (memory_alloc(sizeof(TextureCache))) TextureCache{};
        // Taken over once: a later change of the scene's smoothing does not reach a cache that
        // already exists.
        picture->texture_cache->smooth = g_scene.smoothing;
    }
    return picture->texture_cache;
}

// Size and level count stay, so texture_texels can build again from them. The layout of -1 marks
// that no texels are there.
void drop_texels(TextureCache& c) {
    memory_free(c.texels);
    c.texels = nullptr;
    c.bytes = 0;
    c.layout = -1;
}

} // namespace

uint32_t texel_a8r8g8b8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
uint16_t texel_r5g6b5(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}
uint16_t texel_a1r5g5b5(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // A single alpha bit remains: 128 and above is opaque, anything below is transparent.
    return uint16_t((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}
uint16_t texel_a4r4g4b4(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
}

TextureSize texture_size(int64_t picture_width, int64_t picture_height, double smooth,
                         const RendererCaps& caps) {
    // Written as a negation so that NaN ends up as 1 too, along with zero and negative values.
    if (!(smooth > 0)) smooth = 1;
    auto scaled = [&](int64_t side) {
        double s = std::nearbyint(double(side) / smooth);
        return s < 1 ? int64_t(1) : (s > 1e9 ? int64_t(1e9) : int64_t(s));
    };
    int64_t w = scaled(picture_width), h = scaled(picture_height);
    // The square side is the mean of both, rounded up: 100 by 51 becomes 76 by 76.
    if (caps.square_textures) w = h = (w + h + 1) / 2;
    if (caps.pow2_textures) {
        // Taking three quarters before rounding up lets sides slightly above a power of two shrink
        // instead of double: 85 gives 64 and stays 64, while 86 gives 65 and becomes 128.
        w = smallest_pow2_at_least((3 * w + 2) / 4);
        h = smallest_pow2_at_least((3 * h + 2) / 4);
    }
    if (w > caps.max_texture_width) w = caps.max_texture_width;
    if (h > caps.max_texture_height) h = caps.max_texture_height;
    // At least 1 by 1, whatever the limits say.
    return {int32_t(w < 1 ? 1 : w), int32_t(h < 1 ? 1 : h)};
}

// Halves both sides until they are 1, holding a side that gets there first: 8x2, 4x1, 2x1, 1x1
// makes 4 levels.
int32_t mip_level_count(int32_t width, int32_t height) {
    int32_t levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

int64_t texture_bytes(int32_t width, int32_t height, int32_t levels, int32_t texel_bytes) {
    int64_t total = 0;
    for (int32_t l = 0; l < levels; ++l)
        total += int64_t(level_side(width, l)) * level_side(height, l) * texel_bytes;
    return total;
}

TextureSize fit_texture_cap(TextureSize size, bool mipmapped, int32_t texel_bytes) {
    // Asked again on each round, since a halved size has fewer levels. The loop ends at 1 by 1 at
    // the latest.
    auto levels = [&] { return mipmapped ? mip_level_count(size.width, size.height) : 1; };
    while ((size.width > 1 || size.height > 1) &&
           texture_bytes(size.width, size.height, levels(), texel_bytes) > TEXTURE_BYTES_CAP) {
        size.width = size.width > 1 ? size.width / 2 : 1;
        size.height = size.height > 1 ? size.height / 2 : 1;
    }
    return size;
}

int64_t level_offset(const TextureCache& cache, int32_t level) {
    // The levels lie one after another, so a level starts after the bytes of all those before it.
    // The test keeps a layout of -1 from being used as an index.
    return cache.layout < 0 ? 0 : texture_bytes(cache.width, cache.height, level, TEXEL_BYTES[cache.layout]);
}

TextureCache* texture_cache_of(PictureRecord* picture) {
    return picture->texture_cache;
}

void free_texture_cache(TextureCache* cache) {
    if (!cache) return;
    // The texels go first, as their pointer is stored in the cache block itself.
    memory_free(cache->texels);
    memory_free(cache);
}

void prepare_texture(int32_t texture, int32_t stage) {
    Table<TextureEntry>& t = g_scene.textures;
    if (texture < 0 || texture >= t.count || t.items[texture].refs <= 0) return;
    PictureRecord* picture = t.items[texture].picture.get();
    TextureCache& c = *cache_for(picture);
    // Joins renderer type and variant in one number, to notice a change of renderer.
    int32_t stamp = g_view.active_type * 100 + g_view.active_variant;
    // Once levels are chosen they hold for as long as the renderer stays the same. A cache with
    // smooth 0 keeps them under any renderer, until they are forgotten.
    if (c.levels > 0 && (c.smooth == 0 || c.stamp == stamp)) return;
    TextureSize size = texture_size(picture->width, picture->height, c.smooth, g_caps);
    // The largest texel is 4 bytes: whatever layout is built later fits the cap.
    bool mipmapped = g_render_state.mip_filter[stage & 7] != 0 && g_caps.can_mipmap;
    size = fit_texture_cap(size, mipmapped, 4);
    // After a change of renderer the old levels are given up only if a side is now too large. If
    // the new size is equal or larger, they are kept and just the stamp is renewed.
    if (c.levels > 0 && (size.width < c.width || size.height < c.height)) {
        drop_texels(c);
        c.levels = 0;
    }
    c.stamp = stamp;
    if (c.levels > 0) return;
    c.width = size.width, c.height = size.height;
    c.mipmapped = mipmapped;
    c.levels = mipmapped ? mip_level_count(size.width, size.height) : 1;
    const uint8_t* pixels = picture_pixels(t.items[texture].picture);
    // Looks for index 0 in the picture itself, so transparency is known before any texels are
    // built.
    c.has_index0 = std::memchr(pixels, COLOR_TRANSPARENT,
                               static_cast<size_t>(int64_t(picture->width) * picture->height)) != nullptr;
}

void forget_texture_levels(PictureRecord* picture) {
    if (TextureCache* c = picture->texture_cache) {
        drop_texels(*c);
        // Zero levels get past the early return in prepare_texture, so the size is chosen afresh.
        c->levels = 0;
    }
}

const uint8_t* texture_texels(PictureRecord* picture, TexelLayout layout) {
    TextureCache* c = picture->texture_cache;
    if (!c || c->levels <= 0) return nullptr;
    // Pointers handed out earlier become invalid once a different layout is asked for, because the
    // old texels are freed below.
    if (c->layout == layout && c->texels) return c->texels;
    drop_texels(*c);
    bool has_index0 = false;
    PictureHandle handle = PictureHandle::share(picture);
    std::vector<ColorTexel> colors = expand_picture(handle, has_index0);
    int64_t sw = picture->width, sh = picture->height;
    int32_t bytes = TEXEL_BYTES[layout];
    c->bytes = texture_bytes(c->width, c->height, c->levels, bytes);
    c->texels = static_cast<uint8_t*>(memory_alloc(static_cast<ptrdiff_t>(c->bytes)));
    c->layout = layout;
    uint8_t* out = c->texels;
    // Each level is sampled from the full picture rather than from the level above, so rounding
    // errors do not add up. out runs on without gaps, which is the order level_offset reckons
    // with.
    for (int32_t l = 0; l < c->levels; ++l) {
        int64_t w = level_side(c->width, l), h = level_side(c->height, l);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x, out += bytes)
                write_texel(out, layout, sample(colors, sw, sh, x, y, w, h));
    }
    return c->texels;
}

} // namespace kuvix
