// The drawing primitives on a canvas of palette indices (bottom row first, y upward): pens, lines,
// boxes, fills, circles, spheres, triangles and text masks. Pixels outside the canvas are never
// written; what is touched is flagged dirty through mark_dirty_rect.
#pragma once
#include <cstdint>

#include "foundation/text.h"
#include "graphics/fonts.h"
#include "graphics/picture_transforms.h"

namespace kuvix {

constexpr int32_t PEN_WIDTH_LIMIT = 20000;

// The pen width of a program value: rounded, at most PEN_WIDTH_LIMIT (0 or less draws nothing).
int32_t pen_width_of(double value);

// Stamps the pen of width w with its centre at (x, y). Pens up to 9 flag each written pixel's cell,
// larger ones their bounding box.
void plot_pen(const Canvas& canvas, int64_t x, int64_t y, int32_t w, uint8_t color);
// A band of w one-pixel lines from (x1, y1) to (x2, y2), then the pen at both ends; a line of no length
// is the pen at its end.
void draw_line(const Canvas& canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t w,
               uint8_t color);
// The outline of the box with corners (x1, y1) and (x2, y2), edges w pixels thick.
void draw_box(const Canvas& canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t w, uint8_t color);
// Columns x1..x2 - 1 of rows y1..y2 - 1 (corners in any order), clipped.
void box_fill(const Canvas& canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t color);
// Repaints the 4-connected region around (x, y) of the colour that pixel has; any depth of region.
void flood_fill(const Canvas& canvas, int64_t x, int64_t y, uint8_t color);
// A ring of pen width w around (x, y); radius in playfield units.
void draw_circle(const Canvas& canvas, int64_t x, int64_t y, double radius, int32_t w, uint8_t color);
// A disc of diameter w shaded from a highlight up and left of its centre toward black.
void draw_sphere(const Canvas& canvas, int64_t x, int64_t y, int32_t w, uint8_t color);
// The filled triangle of three corners, rows and both ends of each row included.
void draw_triangle(const Canvas& canvas, const int64_t xs[3], const int64_t ys[3], uint8_t color);

// A one-bit mask the canvas' size, top row first, stride bytes a row, the most significant bit first;
// a set bit is ink.
struct TextMaskBits {
    const uint8_t* bits;
    int32_t stride;
};
// Paints the mask's ink into the canvas and flags the whole canvas dirty.
void apply_text_mask(const Canvas& canvas, const TextMaskBits& mask, uint8_t color);

// Where and how text is drawn: the font, the left edge and the bottom of the first line in pixels (the
// line's top is one height above), the width within which each line is centred (0: none), and the
// code page of the characters.
struct TextPlacement {
    FontChoice font;
    int64_t x = 0, y = 0;
    int64_t centre_width = 0;
    uint32_t code_page = 1252;
};
// Draws the lines of text (CR LF apart) one font height apart through a one-bit mask of the system's
// font rendering, then paints the mask's ink; flags the whole canvas dirty, even for no text. The
// plain fonts of the default 16-pixel height at width factor 1 are made a little smaller.
void draw_text(const Canvas& canvas, const TextString& text, const TextPlacement& place, uint8_t color);

// The scale of a printed picture in quarters: the largest f >= 1 with (side x f + 2) / 4 within 95 % of
// the page in both directions; and where it goes on the page (centred across; down too on a page wider
// than high, else at the top).
struct PrintPlacement {
    int32_t scale_quarters;
    int32_t x, y, width, height;
};
PrintPlacement print_placement(int32_t width, int32_t height, int32_t page_width, int32_t page_height);

} // namespace kuvix
