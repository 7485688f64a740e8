// The picture functions: each makes a new picture (or gives back its source unchanged) and never fails.
// Sizes and positions here are in pixels.
#pragma once
#include <cstdint>

#include "foundation/handles.h"

namespace kuvix {

// Resized to |width| x |height|, mirrored where a size is negative; sizes beyond 32768 follow the other
// by the aspect ratio. Nearest neighbour, or the cubic filter with `smooth`.
PictureHandle picture_resize(const PictureHandle& picture, int64_t width, int64_t height, bool smooth,
                             bool dither);
// Rotated counter-clockwise (y up) by the angle in radians: exact quarter turns, otherwise resampled
// into the bounding size (smoothly at double size with `smooth`).
PictureHandle picture_rotate(const PictureHandle& picture, double angle, bool smooth, bool dither);
PictureHandle picture_brightness(const PictureHandle& picture, double factor, bool dither);
PictureHandle picture_mirror_x(const PictureHandle& picture);
PictureHandle picture_mirror_y(const PictureHandle& picture);
// Pixels where the mask (from the bottom-left corner) is 0 or lies outside become 0.
PictureHandle picture_mask(const PictureHandle& picture, const PictureHandle& mask);
// Every pixel of index a becomes b; with `both`, every b becomes a as well.
PictureHandle picture_replace_color(const PictureHandle& picture, uint8_t a, uint8_t b, bool both);
PictureHandle picture_from_icon(const IconHandle& icon);
// 32 pixels a cell, row 0 at the bottom; cells beyond 32768 pixels are left out.
PictureHandle picture_from_map(const MapHandle& map);

// An 8-bit surface: the playfield's back buffer, bottom row first.
struct Canvas {
    uint8_t* pixels;
    int32_t width, height;
};
struct PixelRect {
    int32_t x1, y1, x2, y2; // inclusive; empty when x2 < x1
};

// A w x h block at (x, y) of the canvas; index 223 outside it. w or h below 1: the empty picture;
// sizes above 99 999 mean the canvas's; sizes are capped at 32768.
PictureHandle canvas_get(const Canvas& canvas, int64_t x, int64_t y, int64_t w, int64_t h);
// Draws the block (bx, by, bw, bh) of the picture with its lower-left corner at (x, y), clipped:
// transparent pixels are left out and shadow pixels darken. Gives the touched rectangle.
PixelRect canvas_put(const Canvas& canvas, const PictureHandle& picture, int64_t x, int64_t y, int64_t bx,
                     int64_t by, int64_t bw, int64_t bh);
// Copies a w x h block of pixels by the picture kind: kind 0 as it is, kind 1 leaving out index 0 and
// darkening what lies below index 1, kind 2 not at all. Strides in pixels.
void put_pixel_block(uint8_t* to, int64_t to_stride, const uint8_t* from, int64_t from_stride, int64_t w,
                     int64_t h, int32_t kind);
// The 32 x 32 block at (x, y) as an icon, the visible part centred when it is cut; empty when nothing is
// visible.
IconHandle canvas_icon(const Canvas& canvas, int64_t x, int64_t y);

// The Mitchell-Netravali cubic (B = C = 1/3).
double mitchell(double t);

} // namespace kuvix
