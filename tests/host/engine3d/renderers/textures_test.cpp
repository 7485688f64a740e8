// Texture sizes, the cap on their bytes, the texels of each layout, and the captured frame's file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine3d/renderers/frame_capture.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/scene.h"
#include "foundation/memory.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"
#include "tests/host/graphics/graphics_fixture.h"

namespace kuvix {
namespace {

// Checks the arithmetic behind texture sizes and texel packing with tables, then the per-picture
// texture cache, then the bytes of a captured bitmap. The cache tests go through register_texture,
// prepare_texture and texture_cache_of; prepare_texture settles sides, levels and stamp, and
// texture_texels converts on request. They share g_caps, g_view and g_render_state, which SetUp
// resets, and release their texture entry before the scene shuts down.
TEST(TextureSize, SidesFollowSmoothingPowersOfTwoAndLimits) {
    struct Case {
        int64_t w, h;
        double smooth;
        bool square;
        int32_t max_side;
        TextureSize size;
    };
    // A side is taken at three quarters and rounded up to a power of two, then limited: 5000 gives
    // 3750, then 4096, and the limit of 1024 cuts it. A side of 10 gives (30 + 2) / 4 = 8, already
    // a power.
    const Case cases[] = {
        {300, 200, 1, false, 32768, {256, 256}}, // (900 + 2) / 4 = 225 -> 256; 150 -> 256
        {1000, 10, 1, false, 32768, {1024, 8}},
        {300, 200, 2, false, 32768, {128, 128}}, // 150 -> 113 -> 128; 100 -> 75 -> 128
        {64, 16, 1, true, 32768, {32, 32}}, // square (64 + 16 + 1) / 2 = 40, then (120 + 2) / 4 = 30 -> 32
        {5000, 40, 1, false, 1024, {1024, 32}},
        {1, 1, 8, false, 32768, {1, 1}},
        {32768, 32768, 0.001, false, 32768, {32768, 32768}}, // a huge scale-up stays bounded
    };
    for (const Case& c : cases) {
        RendererCaps caps;
        caps.square_textures = c.square;
        caps.max_texture_width = caps.max_texture_height = c.max_side;
        TextureSize s = texture_size(c.w, c.h, c.smooth, caps);
        EXPECT_EQ(s.width, c.size.width) << c.w << " x " << c.h << " / " << c.smooth;
        EXPECT_EQ(s.height, c.size.height) << c.w << " x " << c.h << " / " << c.smooth;
    }
}

TEST(TextureSize, LevelsAndBytesCountIn64Bits) {
    // The longer side decides the count: 1024 halves ten times before it reaches 1, so 1024 x 8
    // has 11 levels.
    EXPECT_EQ(mip_level_count(256, 256), 9);
    EXPECT_EQ(mip_level_count(1024, 8), 11);
    EXPECT_EQ(mip_level_count(1, 1), 1);
    // The levels are 4 x 2, 2 x 1 and 1 x 1: a side that has reached 1 stays there while the other
    // shrinks.
    EXPECT_EQ(texture_bytes(4, 2, 3, 4), (8 + 2 + 1) * 4);
    // 32768^2 with all its levels in 4-byte texels: 4 (4^16 - 1) / 3, past 2^32.
    EXPECT_EQ(texture_bytes(32768, 32768, 16, 4), int64_t(5726623060));
}

TEST(TextureSize, PicturesWhoseLevelsExceedTheCapAreHalved) {
    struct Case {
        TextureSize in;
        bool mipmapped;
        int32_t texel_bytes;
        TextureSize out;
    };
    // Both sides halve until the total fits. 16384 passes 8192 and 4096, which with levels is
    // still 85 MB, and stops at 2048. The last two cases fit as given, since a thin shape or
    // 2-byte texels need less.
    const Case cases[] = {
        {{4096, 4096}, true, 4, {2048, 2048}},   // 85 MB with levels -> 21 MB
        {{4096, 4096}, false, 4, {4096, 4096}},  // exactly 64 MB fits
        {{16384, 16384}, true, 4, {2048, 2048}}, // no overflow on the way down
        {{32768, 8}, true, 4, {32768, 8}},       {{4096, 4096}, true, 2, {4096, 4096}},
    };
    for (const Case& c : cases) {
        TextureSize s = fit_texture_cap(c.in, c.mipmapped, c.texel_bytes);
        EXPECT_EQ(s.width, c.out.width) << c.in.width << " mips " << c.mipmapped;
        EXPECT_EQ(s.height, c.out.height) << c.in.width << " mips " << c.mipmapped;
        int32_t levels = c.mipmapped ? mip_level_count(s.width, s.height) : 1;
        EXPECT_LE(texture_bytes(s.width, s.height, levels, c.texel_bytes), TEXTURE_BYTES_CAP);
    }
}

TEST(Texels, EachFormTakesTheTopBits) {
    EXPECT_EQ(texel_a8r8g8b8(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    EXPECT_EQ(texel_r5g6b5(0xFF, 0x00, 0x00), 0xF800);
    EXPECT_EQ(texel_r5g6b5(0x00, 0xFF, 0x00), 0x07E0);
    // Alpha has one bit here, the top one of its byte: 128 sets it and 127 does not.
    EXPECT_EQ(texel_a1r5g5b5(0xFF, 0, 0, 128), 0xFC00);
    EXPECT_EQ(texel_a1r5g5b5(0xFF, 0, 0, 127), 0x7C00);
    EXPECT_EQ(texel_a4r4g4b4(0xF0, 0x80, 0x10, 0xFF), 0xFF81);
}

// Runs the cache against a started scene and default caps, so a test changes just the limits or
// filters it is about.
class TextureCacheTest : public Graphics {
  protected:
    void SetUp() override {
        scene_start();
        g_caps = RendererCaps{};
        g_view = ViewState{};
        g_render_state = RenderState{};
        // The cache stamp is the type times 100 plus the variant, so this pair gives 201, and type
        // 7 later gives 701.
        g_view.active_type = 2, g_view.active_variant = 1;
    }
    void TearDown() override { scene_shutdown(); }
};

TEST_F(TextureCacheTest, TexelsRunTopRowFirstWithIndexZeroTransparent) {
    PictureHandle p = picture_create(2, 2);
    uint8_t* px = picture_make_unique(p);
    px[0] = COLOR_TRANSPARENT, px[1] = COLOR_SHADOW; // bottom row
    px[2] = COLOR_WHITE, px[3] = COLOR_BLACK;        // top row
    int32_t t = register_texture(p);
    // With the mip filter of stage 0 off there is one level, so the RGBA image is 2 * 2 * 4 = 16
    // bytes.
    g_render_state.mip_filter[0] = 0;
    prepare_texture(t, 0);
    TextureCache* c = texture_cache_of(p.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->levels, 1);
    EXPECT_TRUE(c->has_index0);
    EXPECT_EQ(c->stamp, 201);
    const uint8_t* rgba = texture_texels(p.get(), TEXELS_RGBA);
    ASSERT_NE(rgba, nullptr);
    uint32_t white = g_palette.color_value[COLOR_WHITE];
    // The picture stores its bottom row first and the texels start with the top one, so px[2] and
    // px[3] lead. Palette values hold red in the low byte.
    const uint8_t expected[16] = {uint8_t(white),
                                  uint8_t(white >> 8),
                                  uint8_t(white >> 16),
                                  255,
                                  uint8_t(g_palette.color_value[COLOR_BLACK]),
                                  0,
                                  0,
                                  255,
                                  0,
                                  0,
                                  0,
                                  0, // transparent black
                                  0,
                                  0,
                                  0,
                                  255}; // shadow is opaque black
    EXPECT_EQ(std::memcmp(rgba, expected, 16), 0);
    EXPECT_EQ(c->bytes, 16);
    release_texture(t);
}

TEST_F(TextureCacheTest, OnlyTheLayoutAskedForIsHeld) {
    PictureHandle p = picture_create(300, 200);
    std::memset(picture_make_unique(p), COLOR_WHITE, 300 * 200);
    int32_t t = register_texture(p);
    prepare_texture(t, 0);
    TextureCache* c = texture_cache_of(p.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->width, 256);
    EXPECT_EQ(c->height, 256);
    EXPECT_TRUE(c->mipmapped);
    EXPECT_EQ(c->levels, 9);
    EXPECT_FALSE(c->has_index0);
    EXPECT_EQ(c->texels, nullptr) << "nothing converted before a renderer asks";
    texture_texels(p.get(), TEXELS_R5G6B5);
    EXPECT_EQ(c->bytes, texture_bytes(256, 256, 9, 2));
    const uint8_t* argb = texture_texels(p.get(), TEXELS_A8R8G8B8);
    // The second layout replaces the first: the size is that of 4-byte texels alone, not the sum
    // of both.
    EXPECT_EQ(c->bytes, texture_bytes(256, 256, 9, 4));
    EXPECT_EQ(c->layout, TEXELS_A8R8G8B8);
    uint32_t last;
    // Level 8 is the last of nine, 256 >> 8 = 1 texel a side. The copy reads it without assuming
    // that the bytes are aligned.
    std::memcpy(&last, argb + level_offset(*c, 8), 4);
    uint32_t v = g_palette.color_value[COLOR_WHITE];
    EXPECT_EQ(last, texel_a8r8g8b8(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255)) << "the 1 x 1 level";
    release_texture(t);
}

TEST_F(TextureCacheTest, TheSameDeviceReusesTheImageAnotherWithSmallerSidesRemakesIt) {
    PictureHandle p = picture_create(64, 64);
    int32_t t = register_texture(p);
    prepare_texture(t, 0);
    TextureCache* c = texture_cache_of(p.get());
    texture_texels(p.get(), TEXELS_RGBA);
    const uint8_t* texels = c->texels;
    prepare_texture(t, 0);
    EXPECT_EQ(c->texels, texels) << "same stamp: kept";
    g_view.active_type = 7;
    // A 64-pixel side would stay 64, so the width of 16 shows that the new limit was applied. The
    // old texels go at once, and new ones wait for the next texture_texels call.
    g_caps.max_texture_width = g_caps.max_texture_height = 16;
    prepare_texture(t, 0);
    EXPECT_EQ(c->width, 16);
    EXPECT_EQ(c->stamp, 701);
    EXPECT_EQ(c->texels, nullptr);
    release_texture(t);
}

TEST(FrameCapture, BitmapRowsArePaddedAndBlueFirst) {
    const uint8_t rgba[2 * 2 * 4] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    std::vector<uint8_t> file = bitmap_file_from_rgba(rgba, 2, 2);
    // The two headers take 14 + 40 = 54 bytes. A row of two 3-byte pixels is 6 bytes, padded to
    // the next multiple of four, 8.
    ASSERT_EQ(file.size(), 54u + 2 * 8);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[28], 24);
    // Rows keep the order they were given in; red and blue swap within each pixel, and the fourth
    // byte is dropped.
    const uint8_t rows[16] = {3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0};
    EXPECT_EQ(std::memcmp(file.data() + 54, rows, 16), 0);
}

} // namespace
} // namespace kuvix
