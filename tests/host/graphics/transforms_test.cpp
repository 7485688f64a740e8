// The picture functions and the transfers between pictures and the back buffer.
#include <cmath>

#include "foundation/pools.h"
#include "graphics/picture_transforms.h"
#include "graphics_fixture.h"

namespace kuvix {
namespace {

// Adds nothing to the Graphics fixture; it only gives these tests a suite name of their own.
class Transforms : public Graphics {};

constexpr double PI = 3.141592653589793;

// The copy takes its length from the vector, not from w and h, so the vector must hold at most w *
// h bytes. Rows go in bottom first.
PictureHandle picture_of(int32_t w, int32_t h, const std::vector<uint8_t>& pixels) {
    PictureHandle p = picture_create(w, h);
    std::memcpy(p->pixels, pixels.data(), pixels.size());
    return p;
}

// Counting from 10 gives each pixel of a small picture its own value, so a misplaced one shows. It
// also keeps clear of 0 and 1, which the picture functions treat as transparent and shadow.
PictureHandle numbered(int32_t w, int32_t h) {
    std::vector<uint8_t> px(static_cast<size_t>(w * h));
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(10 + i);
    return picture_of(w, h, px);
}

TEST_F(Transforms, QuarterTurnsAreExact) {
    // 3 x 2, bottom row first: 10 11 12 / 13 14 15.
    PictureHandle p = numbered(3, 2);
    // The last case adds a million whole turns and an error of 0.00005 to a quarter turn. It
    // passes only if the turns are reduced and a nearly exact quarter still takes the exact path.
    struct Case {
        double angle;
        int32_t w, h;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {PI / 2, 2, 3, {13, 10, 14, 11, 15, 12}}, // counter-clockwise: the right column becomes the top row
        {PI, 3, 2, {15, 14, 13, 12, 11, 10}},
        {3 * PI / 2, 2, 3, {12, 15, 11, 14, 10, 13}},
        {-PI / 2, 2, 3, {12, 15, 11, 14, 10, 13}},
        {PI / 2 + 0.00005 + 2 * PI * 1e6, 2, 3, {13, 10, 14, 11, 15, 12}},
    };
    for (const Case& c : cases) {
        PictureHandle r = picture_rotate(p, c.angle, true, true);
        EXPECT_EQ(r->width, c.w) << c.angle;
        EXPECT_EQ(r->height, c.h) << c.angle;
        EXPECT_EQ(pixels_of(r), c.pixels) << c.angle;
    }
    // Comparing the records behind the handles shows that a turn of almost nothing returns the
    // source itself and not an equal copy.
    EXPECT_EQ(picture_rotate(p, 0.00005, false, false).get(), p.get());
    EXPECT_EQ(picture_rotate(p, 1e300, false, false)->width,
              picture_rotate(p, std::fmod(1e300, 2 * PI), false, false)->width)
        << "huge angles are reduced, not looped";
    // NaN compares false with everything, so it must be caught before the angle picks a path; the
    // source comes back as it is.
    EXPECT_EQ(picture_rotate(p, NAN, false, false).get(), p.get());
}

TEST_F(Transforms, FreeRotationFillsTheBoundingBox) {
    PictureHandle p = picture_of(4, 4, std::vector<uint8_t>(16, 50));
    PictureHandle r = picture_rotate(p, PI / 4, false, false);
    // A 4 x 4 square turned by 45 degrees spans 4 cos + 4 sin = 5.66 pixels; adding 0.4 gives
    // 6.06, which rounds to a side of 6.
    int32_t side = static_cast<int32_t>(std::nearbyint(8 * std::cos(PI / 4) + 0.4));
    EXPECT_EQ(r->width, side);
    EXPECT_EQ(r->height, side);
    std::vector<uint8_t> px = pixels_of(r);
    EXPECT_EQ(px[0], 0) << "the corners lie outside the source";
    EXPECT_EQ(px[static_cast<size_t>((side / 2) * side + side / 2)], 50);
    // Smooth: doubled, rotated, halved; a flat colour stays that colour inside.
    PictureHandle s = picture_rotate(p, PI / 4, true, false);
    // Doubled to 8 x 8, the square spans 11.31; with 0.4 added that rounds to 12, and halving with
    // rounding up gives 6.
    EXPECT_EQ(s->width, (static_cast<int32_t>(std::nearbyint(16 * std::cos(PI / 4) + 0.4)) + 1) / 2);
    EXPECT_EQ(pixels_of(s)[static_cast<size_t>((s->height / 2) * s->width + s->width / 2)], 50);
    // The doubling stays within the side limit.
    PictureHandle wide = picture_create(17000, 1);
    std::memset(wide->pixels, 50, 17000);
    // Doubling 17000 would give 34000, so the expected width is half the limit, rounded up. The
    // angle is small but above the 0.00005 that returns the source untouched, so the rotation
    // really runs.
    EXPECT_EQ(picture_rotate(wide, 0.001, true, false)->width, (PICTURE_SIDE_LIMIT + 1) / 2);
}

TEST_F(Transforms, ResizeNearestAndAspect) {
    PictureHandle p = numbered(4, 2); // 10 11 12 13 / 14 15 16 17
    // Halving without smoothing picks pixels and does not average them: columns 0 and 2 of the
    // bottom row give 10 and 12.
    PictureHandle r = picture_resize(p, 2, 1, false, false);
    EXPECT_EQ(pixels_of(r), (std::vector<uint8_t>{10, 12}));
    r = picture_resize(p, 8, 2, false, false);
    EXPECT_EQ(pixels_of(r),
              (std::vector<uint8_t>{10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17}));
    // A negative size mirrors along that axis while its absolute value sets the size, so -4 keeps
    // the width of 4 and reverses each row.
    r = picture_resize(p, -4, 2, false, false);
    EXPECT_EQ(pixels_of(r), (std::vector<uint8_t>{13, 12, 11, 10, 17, 16, 15, 14}));
    r = picture_resize(p, 4, -2, false, false);
    EXPECT_EQ(pixels_of(r), (std::vector<uint8_t>{14, 15, 16, 17, 10, 11, 12, 13}));
    // 2 000 000 units wide, 2 high: the width follows the height by the aspect ratio.
    r = picture_resize(p, 64000000, 64, false, false);
    EXPECT_EQ(r->width, 128);
    EXPECT_EQ(r->height, 64);
    // With both sides left to the aspect ratio there is nothing to scale by, so the source itself
    // is returned.
    EXPECT_EQ(picture_resize(p, 64000000, 64000000, false, false).get(), p.get());
    EXPECT_TRUE(picture_resize(p, 0, 5, false, false).is_empty());
    EXPECT_TRUE(picture_resize(PictureHandle(), 5, 5, false, false).is_empty());
    EXPECT_EQ(picture_resize(p, 4, 2, true, true).get(), p.get());
}

TEST_F(Transforms, SmoothResizeKeepsFlatColoursAndTransparency) {
    // The left half is colour 80 and the right half is transparent, so each row has one hard edge
    // between them.
    std::vector<uint8_t> px(20 * 10, 80);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x) px[static_cast<size_t>(y * 20 + x)] = 0;
    PictureHandle p = picture_of(20, 10, px);
    // The sizes cover enlarging, shrinking and a mix: 7 x 13 shrinks the width and enlarges the
    // height in one call.
    for (auto [w, h] : {std::pair{40, 20}, {10, 5}, {7, 13}}) {
        PictureHandle r = picture_resize(p, w, h, true, false);
        ASSERT_EQ(r->width, w);
        std::vector<uint8_t> out = pixels_of(r);
        EXPECT_EQ(out[0], 80) << w;
        // The right end must be exactly 0; a filter that mixed the transparent index in as a
        // colour would give something else.
        EXPECT_EQ(out[static_cast<size_t>(w - 1)], 0) << w;
    }
    // The weights at distances -1, 0 and 1 add up to 1/18 + 16/18 + 1/18 = 1, which is why a flat
    // colour survives the filter. At distance 2 the weight has reached zero.
    EXPECT_NEAR(mitchell(0), 16.0 / 18, 1e-12);
    EXPECT_NEAR(mitchell(1), 1.0 / 18, 1e-12);
    EXPECT_EQ(mitchell(2), 0);
}

TEST_F(Transforms, Brightness) {
    PictureHandle p = picture_of(4, 1, {0, 1, 212, 2});
    EXPECT_EQ(picture_brightness(p, -1, false).get(), p.get());
    PictureHandle dark = picture_brightness(p, 0, false);
    // Indices 0 and 1 are not colours here, so they pass through unchanged even at brightness 0,
    // while both real colours become black, 223.
    EXPECT_EQ(pixels_of(dark), (std::vector<uint8_t>{0, 1, 223, 223}));
    PictureHandle half = picture_brightness(p, 0.5, false);
    EXPECT_EQ(pixels_of(half)[2], rgb_to_index(128, 128, 128));
    PictureHandle bright = picture_brightness(picture_of(1, 1, {223}), 1e9, true);
    EXPECT_EQ(pixels_of(bright)[0], 223) << "black stays black however bright";
    EXPECT_EQ(pixels_of(picture_brightness(p, 0, true)), (std::vector<uint8_t>{0, 1, 223, 223}));
}

TEST_F(Transforms, MirrorMaskAndColours) {
    PictureHandle p = numbered(3, 2);
    EXPECT_EQ(pixels_of(picture_mirror_x(p)), (std::vector<uint8_t>{12, 11, 10, 15, 14, 13}));
    EXPECT_EQ(pixels_of(picture_mirror_y(p)), (std::vector<uint8_t>{13, 14, 15, 10, 11, 12}));
    PictureHandle mask = picture_of(2, 1, {5, 0});
    // The mask is smaller than the picture, and whatever lies beyond it counts as masked out. Only
    // the pixel under the 5 survives.
    EXPECT_EQ(pixels_of(picture_mask(p, mask)), (std::vector<uint8_t>{10, 0, 0, 0, 0, 0}));
    PictureHandle q = picture_of(4, 1, {5, 6, 5, 7});
    // With the last argument true the two colours change places; with false only 5 becomes 6 and
    // the existing 6 stays.
    EXPECT_EQ(pixels_of(picture_replace_color(q, 5, 6, true)), (std::vector<uint8_t>{6, 5, 6, 7}));
    EXPECT_EQ(pixels_of(picture_replace_color(q, 5, 6, false)), (std::vector<uint8_t>{6, 6, 6, 7}));
    EXPECT_EQ(pixels_of(q), (std::vector<uint8_t>{5, 6, 5, 7})) << "the source is not changed";
}

TEST_F(Transforms, MapsAndIconsAsPictures) {
    IconHandle a = icon_create(), b = icon_create();
    std::memset(a->pixels, 40, 1024);
    std::memset(b->pixels, 41, 1024);
    b->pixels[0] = 42;
    // Cell 0 is given no icon of its own below, so its pixels have to come from the pool, where
    // this icon is the first entry.
    icon_pool.push(a);
    MapHandle m = map_create(2, 1);
    map_make_unique(m)[1].icon = b;
    PictureHandle p = picture_from_map(m);
    ASSERT_EQ(p->width, 64);
    ASSERT_EQ(p->height, 32);
    std::vector<uint8_t> px = pixels_of(p);
    EXPECT_EQ(px[0], 40);
    // Column 32 is the first pixel of the second cell. The odd value 42 there proves that the icon
    // starts at its own corner and is not shifted.
    EXPECT_EQ(px[32], 42);
    EXPECT_EQ(px[33], 41);
    EXPECT_EQ(pixels_of(picture_from_icon(b))[0], 42);
    // The pool is shared beyond this test, so the icon must not stay behind in it.
    icon_pool.clear();
}

struct TestCanvas {
    std::vector<uint8_t> pixels;
    // Points into the vector above, which must therefore be declared first, since members are
    // initialised in declaration order. The vector must not be resized afterwards.
    Canvas canvas;
    TestCanvas(int32_t w, int32_t h) : pixels(static_cast<size_t>(w * h), 100), canvas{pixels.data(), w, h} {
        // Values run from 2 to 201, so the buffer holds no transparent or shadow index and no 223
        // that could pass for the black fill.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(2 + i % 200);
    }
};

TEST_F(Transforms, BackBufferBlocks) {
    TestCanvas t(64, 32);
    // The block starts at column 48 of 64 and is 32 wide, so its right half hangs over the edge.
    PictureHandle got = canvas_get(t.canvas, 48, 0, 32, 1);
    std::vector<uint8_t> px = pixels_of(got);
    ASSERT_EQ(px.size(), 32u);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(px[x], t.pixels[48 + x]);
    for (int x = 16; x < 32; ++x) EXPECT_EQ(px[x], 223) << "outside the back buffer: black";
    // Two million units on both sides asks for the back buffer's own size.
    PictureHandle all = canvas_get(t.canvas, 0, 0, 2000000 * 32, 2000000 * 32);
    EXPECT_EQ(all->width, 64);
    EXPECT_EQ(all->height, 32);
    EXPECT_EQ(canvas_get(t.canvas, 0, 0, 99999, 5)->width, PICTURE_SIDE_LIMIT);
    EXPECT_TRUE(canvas_get(t.canvas, 0, 0, 0, 5).is_empty());

    // Transparent pixels are left out, shadow pixels darken, the rest is copied; clipped at the edge.
    PictureHandle pic = picture_of(3, 1, {0, 1, 7});
    uint8_t under0 = t.pixels[62 * 1 + 0], under1 = t.pixels[63];
    // At column 62 the 0 falls on 62, the 1 on 63 and the 7 on 64, which is clipped. The source
    // size of 1000 is cut to the picture.
    PixelRect r = canvas_put(t.canvas, pic, 62, 0, 0, 0, 1000, 1000);
    EXPECT_EQ(t.pixels[62], under0);
    EXPECT_EQ(t.pixels[63], g_palette.shadow[under1]);
    // Both ends of the rectangle are inclusive, which is why an empty one is recognised by x2 <
    // x1.
    EXPECT_EQ(r.x1, 62);
    EXPECT_EQ(r.x2, 63);
    r = canvas_put(t.canvas, picture_of(2, 1, {0, 0}), 0, 0, 0, 0, 2, 1);
    EXPECT_LT(r.x2, r.x1) << "an all-transparent picture draws nothing";
    // Two columns fall off the left edge, so the third source pixel, 7, lands in column 0 of row
    // 5.
    r = canvas_put(t.canvas, pic, -2, 5, 0, 0, 3, 1);
    EXPECT_EQ(t.pixels[5 * 64], 7);
    // Positions this large would overflow if the clipping simply added sizes to them in a narrower
    // type; the result must be an empty rectangle.
    r = canvas_put(t.canvas, pic, INT64_MAX / 2, INT64_MIN / 2, 0, 0, 3, 1);
    EXPECT_LT(r.x2, r.x1);
}

TEST_F(Transforms, IconsFromTheBackBufferAreCentredWhenCut) {
    TestCanvas t(64, 64);
    IconHandle icon = canvas_icon(t.canvas, -16, 0);
    const uint8_t* px = icon_pixels_of(icon);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Canvas columns 0 to 15 are all that is visible of the block. They go to icon columns
            // 8 to 23, leaving 8 transparent columns on each side.
            uint8_t expected = x >= 8 && x < 24 ? t.pixels[static_cast<size_t>(y * 64 + (x - 8))] : 0;
            ASSERT_EQ(px[y * 32 + x], expected) << x << "," << y;
        }
    // At -32 the block ends just before column 0, so no pixel is left and no icon is made.
    EXPECT_TRUE(canvas_icon(t.canvas, -32, 0).is_empty());
    icon = canvas_icon(t.canvas, 10, 20);
    EXPECT_EQ(icon_pixels_of(icon)[0], t.pixels[20 * 64 + 10]);
}

} // namespace
} // namespace kuvix
