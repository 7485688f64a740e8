// Texture images made from pictures: the sizes a renderer's limits allow, the mip levels, and the
// texels in the one layout the active renderer uploads, top row first. The cache hangs on the picture
// record and is freed with it.
#pragma once
#include <cstdint>

#include "engine3d/renderers/view.h"
#include "foundation/picture_record.h"

namespace kuvix {

enum TexelLayout : int32_t {
    TEXELS_A8R8G8B8, // 32-bit words, alpha on top
    TEXELS_RGBA,     // bytes red, green, blue, alpha
    TEXELS_BGR,      // bytes blue, green, red
    TEXELS_R5G6B5,
    TEXELS_A1R5G5B5,
    TEXELS_A4R4G4B4,
    TEXELS_LAYOUT_COUNT,
};
constexpr int32_t TEXEL_BYTES[TEXELS_LAYOUT_COUNT] = {4, 4, 3, 2, 2, 2};

// All levels of one texture are at most this many bytes; a larger picture is halved until they fit.
constexpr int64_t TEXTURE_BYTES_CAP = int64_t(64) << 20;

struct TextureCache {
    int32_t width = 0, height = 0; // level 0
    int32_t levels = 0;
    bool mipmapped = false;
    int32_t stamp = -1; // renderer type x 100 + variant of the device it was sized for
    bool has_index0 = false;
    double smooth = 1.0;
    int32_t layout = -1; // of texels; -1 none built yet
    uint8_t* texels = nullptr;
    int64_t bytes = 0;
};

struct TextureSize {
    int32_t width, height;
};

// The side of a picture of picture_width x picture_height scaled down by smooth and fitted to caps.
TextureSize texture_size(int64_t picture_width, int64_t picture_height, double smooth,
                         const RendererCaps& caps);
// Halvings until both sides are 1, plus one.
int32_t mip_level_count(int32_t width, int32_t height);
// The bytes of levels levels starting at width x height (each side halves, never below 1).
int64_t texture_bytes(int32_t width, int32_t height, int32_t levels, int32_t texel_bytes);
// Level 0's sides halved until the levels fit in TEXTURE_BYTES_CAP.
TextureSize fit_texture_cap(TextureSize size, bool mipmapped, int32_t texel_bytes);
// Byte offset of a level in the texels.
int64_t level_offset(const TextureCache& cache, int32_t level);
inline int32_t level_side(int32_t side, int32_t level) {
    side >>= level;
    return side < 1 ? 1 : side;
}

// The engine's preparation on a bind (sizes, stamp, levels, transparency); texels are made on demand.
void prepare_texture(int32_t texture, int32_t stage);
// The cache of a picture, null when none.
TextureCache* texture_cache_of(PictureRecord* picture);
// The texels of the picture's texture in layout, built now when another layout (or none) is held.
const uint8_t* texture_texels(PictureRecord* picture, TexelLayout layout);
// Drops the levels so that the next preparation makes them again (the mip need changed).
void forget_texture_levels(PictureRecord* picture);
// Frees a picture's cache (installed as the picture record's hook).
void free_texture_cache(TextureCache* cache);

// One colour texel in the six forms.
uint32_t texel_a8r8g8b8(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
uint16_t texel_r5g6b5(uint8_t r, uint8_t g, uint8_t b);
uint16_t texel_a1r5g5b5(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
uint16_t texel_a4r4g4b4(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

} // namespace kuvix
