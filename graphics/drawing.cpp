/*
 * Rasterises pens, lines, boxes, circles, fills, triangles, shaded spheres and text into a canvas
 * of one byte per pixel whose row 0 is the bottom row, and works out where a picture goes on a
 * printed page. Shapes take 64-bit coordinates, clip to the canvas before writing and report what
 * they touched through the dirty marking, often as a bounding box larger than the pixels changed.
 * Lines and boxes finish their ends and corners with the round pen, whose row walk the sphere
 * shares. Text is first drawn by the platform into a one-bit mask, whose set bits are then
 * coloured into the canvas.
 */
#include "graphics/drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/integers.h"
#include "graphics/palette.h"
#include "graphics/playfield.h"
#include "platform/drawing.h"

namespace kuvix {

namespace {

// Corners far beyond any canvas are brought in to here, so that products of two coordinates stay
// within 64 bits.
constexpr int64_t COORDINATE_LIMIT = int64_t(1) << 26;

// Differences of two limited values stay within 2^27 and products of two such differences within
// 2^54. Each axis is limited by itself, so a line that reaches past the limit changes its slope.
int64_t near(int64_t v) {
    return std::clamp(v, -COORDINATE_LIMIT, COORDINATE_LIMIT);
}

bool inside(const Canvas& c, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < c.width && y < c.height;
}

// This is the only clipping that lines get across their long axis, and that rings get for their
// computed coordinate.
void set_pixel(const Canvas& c, int64_t x, int64_t y, uint8_t color) {
    if (inside(c, x, y)) c.pixels[y * c.width + x] = color;
}

int32_t trunc32(double v) {
    return truncate_int32(v);
}

// Corners may lie off the canvas; they are only narrowed to 32 bits here. Without the clamp a far
// corner could wrap round to the opposite side.
void mark_dirty(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    constexpr int64_t FAR = INT32_MAX;
    mark_dirty_rect(
        static_cast<int32_t>(std::clamp(x1, -FAR, FAR)), static_cast<int32_t>(std::clamp(y1, -FAR, FAR)),
        static_cast<int32_t>(std::clamp(x2, -FAR, FAR)), static_cast<int32_t>(std::clamp(y2, -FAR, FAR)));
}

// Columns x1..x2 of rows y1..y2, both inclusive, clipped; not flagged.
void fill_rect(const Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t color) {
    x1 = std::max<int64_t>(x1, 0), y1 = std::max<int64_t>(y1, 0);
    x2 = std::min<int64_t>(x2, c.width - 1), y2 = std::min<int64_t>(y2, c.height - 1);
    // A reversed x range must not reach std::fill. An empty y range needs no test, since the loop
    // then makes no turn.
    if (x1 > x2) return;
    for (int64_t y = y1; y <= y2; ++y)
        std::fill(c.pixels + y * c.width + x1, c.pixels + y * c.width + x2 + 1, color);
}

// The small pens, one row per entry from the lowest: its dy and the x range relative to the centre.
struct PenRow {
    int8_t dy, from, to;
};
struct SmallPen {
    int8_t count;
    PenRow rows[9];
};
// Indexed by pen width. A pen spans -(w - 1) / 2 to w / 2 on both axes, so even widths reach one
// pixel further right and up: width 4 covers -1 to 2. Larger pens and the dirty boxes use the same
// span.
constexpr SmallPen SMALL_PENS[10] = {
    {0, {}},
    {1, {{0, 0, 0}}},
    {2, {{0, 0, 1}, {1, 0, 1}}},
    {3, {{-1, -1, 1}, {0, -1, 1}, {1, -1, 1}}},
    {4, {{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}, {2, 0, 1}}},
    {5, {{-2, -1, 1}, {-1, -2, 2}, {0, -2, 2}, {1, -2, 2}, {2, -1, 1}}},
    {6, {{-2, -1, 2}, {-1, -2, 3}, {0, -2, 3}, {1, -2, 3}, {2, -2, 3}, {3, -1, 2}}},
    {7, {{-3, -1, 1}, {-2, -2, 2}, {-1, -3, 3}, {0, -3, 3}, {1, -3, 3}, {2, -2, 2}, {3, -1, 1}}},
    {8, {{-3, -1, 2}, {-2, -2, 3}, {-1, -3, 4}, {0, -3, 4}, {1, -3, 4}, {2, -3, 4}, {3, -2, 3}, {4, -1, 2}}},
    {9,
     {{-4, -2, 2},
      {-3, -3, 3},
      {-2, -4, 4},
      {-1, -4, 4},
      {0, -4, 4},
      {1, -4, 4},
      {2, -4, 4},
      {3, -3, 3},
      {4, -2, 2}}},
};

// Calls visit(px, from, to) for each row of the pen of width w at (x, y), the x range inclusive and
// clipped to the canvas; rows outside it are left out.
template <class Visit> void for_pen_rows(const Canvas& c, int64_t x, int64_t y, int32_t w, Visit visit) {
    if (w <= 0) return;
    if (w < 10) {
        const SmallPen& pen = SMALL_PENS[w];
        for (int i = 0; i < pen.count; ++i) {
            const PenRow& r = pen.rows[i];
            int64_t py = y + r.dy, from = std::max<int64_t>(x + r.from, 0);
            int64_t to = std::min<int64_t>(x + r.to, c.width - 1);
            if (py >= 0 && py < c.height && from <= to) visit(py, from, to);
        }
        return;
    }
    // (2 dx)^2 + (2 dy)^2 <= w^2 within the box x - (w - 1) / 2 .. x + w / 2, likewise for y.
    int64_t low = -((w - 1) / 2), high = w / 2, w2 = int64_t(w) * w;
    // Starting at -y skips the rows below the canvas instead of walking through them.
    for (int64_t dy = std::max(low, -y); dy <= high && y + dy < c.height; ++dy) {
        int64_t rest = w2 - 4 * dy * dy;
        if (rest < 0) continue;
        // Starts at or above the true reach and steps down in exact integers, so rounding in the
        // square root does no harm. For w = 10 and dy = 0, rest is 100: reach starts at 6, 4 * 36
        // is too large, and 5 stays. The box then trims the row to x - 4 .. x + 5.
        int64_t reach = static_cast<int64_t>(std::sqrt(static_cast<double>(rest))) / 2 + 1;
        while (4 * reach * reach > rest) --reach;
        int64_t from = std::max({x - reach, x + low, int64_t(0)});
        int64_t to = std::min({x + reach, x + high, int64_t(c.width) - 1});
        if (from <= to) visit(y + dy, from, to);
    }
}

// The eight points (x +- n, y +- F) and (x +- F, y +- n), F = round(sqrt(r^2 - n^2)), for n from
// 0.72 r + 0.8 down to 0; only the n that can land on the canvas are visited.
void draw_ring(const Canvas& c, int64_t x, int64_t y, double r, uint8_t color) {
    // The factor lies just above 0.707, where the two arcs of an octant pair meet at the diagonal,
    // so they overlap there instead of leaving a gap.
    int64_t top = static_cast<int64_t>(0.72 * r + 0.8);
    auto across = [r](int64_t n) {
        // The first step may lie outside a small radius: no negative square.
        double square = r * r - double(n) * double(n);
        return static_cast<int64_t>(std::sqrt(square > 0 ? square : 0) + 0.5);
    };
    for (int s : {-1, 1}) {
        // Solves 0 <= x + s * n < width for n, so a huge ring costs no more steps than the canvas
        // has columns. With x = -10 and s = 1, n starts at 10.
        int64_t from = std::max<int64_t>(s > 0 ? -x : x - (c.width - 1), 0);
        int64_t to = std::min<int64_t>(s > 0 ? c.width - 1 - x : x, top);
        for (int64_t n = from; n <= to; ++n) {
            int64_t f = across(n);
            set_pixel(c, x + s * n, y + f, color);
            set_pixel(c, x + s * n, y - f, color);
        }
        // The same solution for the rows, with the roles of x and y exchanged.
        from = std::max<int64_t>(s > 0 ? -y : y - (c.height - 1), 0);
        to = std::min<int64_t>(s > 0 ? c.height - 1 - y : y, top);
        for (int64_t n = from; n <= to; ++n) {
            int64_t f = across(n);
            set_pixel(c, x + f, y + s * n, color);
            set_pixel(c, x - f, y + s * n, color);
        }
    }
}

} // namespace

// A width of 0 makes the pen, line, box, circle and sphere calls draw nothing.
int32_t pen_width_of(double value) {
    int64_t w = to_count(value);
    return static_cast<int32_t>(std::clamp<int64_t>(w, 0, PEN_WIDTH_LIMIT));
}

// A small pen flags each clipped row it paints; a larger one flags its whole box once, unclipped,
// even where rows fell outside the canvas.
void plot_pen(const Canvas& c, int64_t x, int64_t y, int32_t w, uint8_t color) {
    if (w <= 0) return;
    bool small = w < 10;
    for_pen_rows(c, x, y, w, [&](int64_t py, int64_t from, int64_t to) {
        std::fill(c.pixels + py * c.width + from, c.pixels + py * c.width + to + 1, color);
        if (small) mark_dirty(from, py, to, py);
    });
    if (!small) mark_dirty(x - (w - 1) / 2, y - (w - 1) / 2, x + w / 2, y + w / 2);
}

void draw_line(const Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t w, uint8_t color) {
    if (w <= 0) return;
    x1 = near(x1), y1 = near(y1), x2 = near(x2), y2 = near(y2);
    // From here on dx is never negative; only dy carries a sign, which is why the dirty box still
    // needs min and max for y.
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    int64_t grow = w / 2 + 1;
    mark_dirty(x1 - grow, std::min(y1, y2) - grow, x2 + grow, std::max(y1, y2) + grow);
    int64_t dx = x2 - x1, dy = y2 - y1;
    // When both ends coincide there is no slope to compute, and the single pen at the end draws
    // the dot.
    if (dx != 0 || dy != 0) {
        bool flat = std::llabs(dy) < dx;
        // Walking along the long axis; the band's lines are offset across it.
        double slope = flat ? double(dy) / double(dx) : double(dx) / double(std::llabs(dy));
        // The number of parallel lines is the band's thickness measured along the short axis. For
        // w = 5 and slope 0.75 that is 5 * 1.25 + 0.4, so 6 lines, with k running from -2 to 3.
        int32_t n = trunc32(w * std::sqrt(1 + slope * slope) + 0.4);
        int64_t steps = flat ? dx : std::llabs(dy), dir = dy < 0 ? -1 : 1;
        for (int32_t i = 0; i < n; ++i) {
            int32_t k = i - (n - 1) / 2;
            if (flat) {
                // Shifts each line's start along x so that the band's ends are cut roughly square
                // to its direction. With x1 = 100, slope 0.75 and n = 6, the lowest line starts at
                // 102 and the highest at 99.
                int64_t xs = dy < 0 ? trunc32(double(x1) - slope * ((n - 2) / 2 - i) * 0.7)
                                    : trunc32(double(x1) + slope * ((n + 1) / 2 - i) * 0.7 + 0.5);
                int64_t from = std::max<int64_t>(xs, 0), to = std::min<int64_t>(xs + steps, c.width);
                // The height is taken from the distance to x1, not to the shifted start, so the
                // shift slides a line along its own slope without changing its offset.
                for (int64_t x = from; x < to; ++x)
                    set_pixel(c, x, trunc32(double(y1 + k) + slope * double(x - x1) + 0.5), color);
            } else {
                // The steep case mirrors the flat one: slope is never negative here, and dir
                // carries the direction in y.
                int64_t ys = trunc32(double(y1) + dir * (slope * ((n + 1) / 2 - i) * 0.7 + 0.5));
                // Only the steps whose row is on the canvas.
                int64_t from = std::max<int64_t>(0, dir > 0 ? -ys : ys - (c.height - 1));
                int64_t to = std::min<int64_t>(steps - 1, dir > 0 ? c.height - 1 - ys : ys);
                for (int64_t j = from; j <= to; ++j) {
                    int64_t y = ys + dir * j;
                    set_pixel(c, trunc32(double(x1 + k) + slope * double(dir * (y - y1)) + 0.5), y, color);
                }
            }
        }
        // The round pens cover the ends of the band, including the last step, which the loops
        // leave out.
        plot_pen(c, x1, y1, w, color);
    }
    plot_pen(c, x2, y2, w, color);
}

void draw_box(const Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t w, uint8_t color) {
    if (w <= 0) return;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    int64_t grow = w / 2 + 1, back = (w - 1) / 2;
    mark_dirty(x1 - grow, y1 - grow, x2 + grow, y2 + grow);
    // The strips have the same offsets as the pen: for w = 4 they cover y - 1 to y + 2. They stop
    // at the corner points, and the pens below round off the outer corners.
    for (int64_t y : {y1, y2}) fill_rect(c, x1, y - back, x2, y - back + w - 1, color);
    for (int64_t x : {x1, x2}) fill_rect(c, x - back, y1, x - back + w - 1, y2, color);
    plot_pen(c, x1, y1, w, color);
    plot_pen(c, x2, y1, w, color);
    plot_pen(c, x1, y2, w, color);
    plot_pen(c, x2, y2, w, color);
}

// The higher edges are exclusive, whichever order the corners come in: from 2 to 5 fills 2, 3 and
// 4, and equal edges fill nothing.
void box_fill(const Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t color) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // Clamped to width and height rather than to the last index because the edges are exclusive. A
    // box wholly off the canvas collapses to equal edges and is dropped next.
    x1 = std::clamp<int64_t>(x1, 0, c.width), x2 = std::clamp<int64_t>(x2, 0, c.width);
    y1 = std::clamp<int64_t>(y1, 0, c.height), y2 = std::clamp<int64_t>(y2, 0, c.height);
    if (x1 == x2 || y1 == y2) return;
    fill_rect(c, x1, y1, x2 - 1, y2 - 1, color);
    mark_dirty(x1, y1, x2 - 1, y2 - 1);
}

// Fills the region joined through horizontal and vertical neighbours, one run at a time. An
// explicit stack replaces recursion, so large regions do not deepen the call stack.
void flood_fill(const Canvas& c, int64_t x, int64_t y, uint8_t color) {
    if (!inside(c, x, y)) return;
    uint8_t* px = c.pixels;
    const int32_t width = c.width;
    const uint8_t old = px[y * width + x];
    // Painting must make pixels stop matching the old colour, since that is how finished seeds are
    // recognised. With equal colours, neighbouring rows could seed each other without end.
    if (old == color) return;
    // Seeds still to look at; a seed already painted is dropped when it comes up.
    struct Seed {
        int32_t x, y;
    };
    std::vector<Seed> stack{{static_cast<int32_t>(x), static_cast<int32_t>(y)}};
    while (!stack.empty()) {
        Seed s = stack.back();
        stack.pop_back();
        uint8_t* row = px + int64_t(s.y) * width;
        if (row[s.x] != old) continue;
        int32_t left = s.x, right = s.x;
        while (left > 0 && row[left - 1] == old) --left;
        while (right + 1 < width && row[right + 1] == old) ++right;
        std::fill(row + left, row + right + 1, color);
        mark_dirty_rect(left, s.y, right, s.y);
        // The row a seed came from is looked at again too, because this run may reach past the
        // earlier one and open new stretches there.
        for (int32_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= c.height) continue;
            const uint8_t* next = px + int64_t(ny) * width;
            // One seed for each stretch of matching pixels along the run.
            for (int32_t i = left; i <= right; ++i)
                if (next[i] == old && (i == left || next[i - 1] != old)) stack.push_back({i, ny});
        }
    }
}

void draw_circle(const Canvas& c, int64_t x, int64_t y, double radius, int32_t w, uint8_t color) {
    if (w <= 0) return;
    x = near(x), y = near(y);
    // The diameter in whole pixels, with the radius counted in steps of 32 pixels: radius 1 gives
    // 64. The negated test below also turns a NaN into 0.
    double d = std::trunc((32 * radius + 0.2) * 2);
    if (!(d > 0)) d = 0;
    double t = w - 0.4, ri = d / 2 - t / 2;
    // When the pen swallows the centre, the inner radius is raised and the thickness cut by the
    // same amount, keeping the outer edge. Radius 0 with w = 9 goes from -4.3 and 8.6 to 0.5 and
    // 3.8, still ending at 4.3. The thickness must change first, as it uses the old inner radius.
    if (ri < 0.5) t += ri - 0.5, ri = 0.5;
    int64_t extent = std::max<int64_t>(to_int64(ri + t), 0);
    // Rings beyond the canvas' farthest corner touch nothing; nor do rings well inside its nearest point.
    double far_x = double(std::max<int64_t>(std::llabs(x), std::llabs(x - c.width)));
    double far_y = double(std::max<int64_t>(std::llabs(y), std::llabs(y - c.height)));
    double near_x = double(std::max<int64_t>({-x, x - c.width, 0})),
           near_y = double(std::max<int64_t>({-y, y - c.height, 0}));
    double farthest = std::sqrt(far_x * far_x + far_y * far_y) + 2;
    double nearest = std::sqrt(near_x * near_x + near_y * near_y) - 2;
    // At least one ring: a pen too thin for the smallest radius still draws it.
    do {
        // The radius only grows, so no later ring can touch the canvas either.
        if (ri > farthest) break;
        if (ri >= nearest) draw_ring(c, x, y, ri, color);
        extent = std::max<int64_t>(extent, static_cast<int64_t>(ri + 0.5));
        // For radius 1 and w = 3 the rings are 30.7, 31.4, 32.1 and 32.8.
        ri += 0.7, t -= 0.7;
    } while (t > 0);
    mark_dirty(x - extent, y - extent, x + extent, y + extent);
}

void draw_sphere(const Canvas& c, int64_t x, int64_t y, int32_t w, uint8_t color) {
    if (w < 1) return;
    if (w > PEN_WIDTH_LIMIT) w = PEN_WIDTH_LIMIT;
    // The shades from the colour down to the darkest of its group, then black; the two reserved
    // indices shade as black.
    uint8_t first = color < 2 ? COLOR_BLACK : color;
    // Below white the shades come in groups of six starting at index 2, and the count is the rest
    // of the group plus black: colour 4 gives 4, 5, 6, 7 and black. From white on, the shades run
    // up to black itself.
    int32_t count = first >= COLOR_WHITE ? COLOR_BLACK + 1 - first : 7 - (first - 2) % 6;
    uint8_t shades[13];
    for (int32_t i = 0; i + 1 < count; ++i) shades[i] = static_cast<uint8_t>(first + i);
    shades[count - 1] = COLOR_BLACK;
    // The highlight sits a quarter of the width left of the centre and above it, since rows count
    // upwards.
    int64_t hx = x - w / 4, hy = y + w / 4;
    for_pen_rows(c, x, y, w, [&](int64_t py, int64_t from, int64_t to) {
        uint8_t* row = c.pixels + py * c.width;
        for (int64_t px = from; px <= to; ++px) {
            double ex = 2.0 * double(px - hx), ey = 2.0 * double(py - hy);
            // Measures the distance from the highlight in quarters of a shade; the remainder picks
            // how many pixels of each 2 x 2 block take the next shade. For w = 40, 7 shades and a
            // distance of 10, a is 7: shade 1, with three of four pixels in shade 2. The pattern
            // follows canvas coordinates, not the sphere's.
            int32_t a = trunc32(std::sqrt(ex * ex + ey * ey) * count * 2.2 / w);
            int32_t entry = a / 4, rest = a % 4;
            bool odd_x = px & 1, odd_y = py & 1;
            if ((rest == 1 && odd_x && odd_y) || (rest == 2 && odd_x != odd_y) ||
                (rest == 3 && (odd_x || odd_y)))
                ++entry;
            // Distances beyond the table stay black.
            row[px] = shades[std::min(entry, count - 1)];
        }
    });
    mark_dirty(x - (w - 1) / 2, y - (w - 1) / 2, x + w / 2, y + w / 2);
}

void draw_triangle(const Canvas& c, const int64_t xs[3], const int64_t ys[3], uint8_t color) {
    struct Corner {
        int64_t x, y;
    } v[3] = {{near(xs[0]), near(ys[0])}, {near(xs[1]), near(ys[1])}, {near(xs[2]), near(ys[2])}};
    // With the corners ordered by y, p to r is the long edge, and the other side bends at q. The
    // branches below rely on this order to avoid dividing by zero.
    std::stable_sort(v, v + 3, [](const Corner& a, const Corner& b) { return a.y < b.y; });
    const Corner &p = v[0], &q = v[1], &r = v[2];
    int64_t left = std::min({p.x, q.x, r.x}), right = std::max({p.x, q.x, r.x});
    mark_dirty(left, p.y, right, r.y);
    int64_t from_y = std::max<int64_t>(p.y, 0), to_y = std::min<int64_t>(r.y, c.height - 1);
    for (int64_t y = from_y; y <= to_y; ++y) {
        int64_t a, b;
        if (p.y == r.y) {
            // Three corners in one row: that row, end to end.
            a = left, b = right;
        } else if (y < q.y) {
            // Here p.y < q.y <= r.y, so both divisors are positive. With corners (0, 0), (10, 4)
            // and (4, 8), row 2 runs from 1 to 5.
            a = p.x + (r.x - p.x) * (y - p.y) / (r.y - p.y);
            b = p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y);
        } else if (q.y == r.y) {
            // Only the row of the flat upper edge is left for this case.
            a = q.x, b = r.x;
        } else {
            a = p.x + (r.x - p.x) * (y - p.y) / (r.y - p.y);
            b = q.x + (y - q.y) * (r.x - q.x) / (r.y - q.y);
        }
        if (b < a) std::swap(a, b);
        fill_rect(c, a, y, b, y, color);
    }
}

// The mask needs at least as many rows and columns as the canvas. Clear bits leave the canvas as
// it was.
void apply_text_mask(const Canvas& c, const TextMaskBits& mask, uint8_t color) {
    for (int32_t r = 0; r < c.height; ++r) {
        const uint8_t* bits = mask.bits + int64_t(r) * mask.stride;
        // Mask rows count from the top and canvas rows from the bottom, so row 0 goes to the last
        // canvas row. Within a byte the highest bit is leftmost: column 10 is bit 0x20 of byte 1.
        uint8_t* row = c.pixels + int64_t(c.height - 1 - r) * c.width;
        for (int32_t x = 0; x < c.width; ++x)
            if (bits[x >> 3] & (0x80 >> (x & 7))) row[x] = color;
    }
    mark_dirty(0, 0, c.width - 1, c.height - 1);
}

namespace {

// The default 16-pixel height is brought to what each plain family shows best at.
int32_t tuned_height(const FontChoice& c) {
    // Any styling, turn, stretch or other height leaves the requested height alone.
    if (c.height != 16 || c.angle != 0 || c.italic || c.underline || c.strikeout || c.serif ||
        c.width_factor != 1)
        return c.height;
    if (c.fixed) return c.bold ? 15 : 10;
    return c.bold ? 16 : 13;
}

// A position on the text mask, brought within reach of the system's 32-bit coordinates.
int32_t mask_position(double v) {
    constexpr double FAR = 1 << 30;
    return truncate_int32(v < -FAR ? -FAR : (v > FAR ? FAR : v));
}

} // namespace

void draw_text(const Canvas& c, const TextString& text, const TextPlacement& place, uint8_t color) {
    mark_dirty(0, 0, c.width - 1, c.height - 1);
    if (text.empty()) return;
    FontChoice choice = place.font;
    choice.height = tuned_height(choice);
    // Released at the end whether or not a mask could be made, and only after the mask created
    // with it is freed.
    void* font = font_acquire(choice);
    platform::TextMask* mask = platform::text_mask_create(c.width, c.height, font);
    if (mask != nullptr) {
        double h = choice.height;
        // Rows of the mask count from the top: the first line's top, and its left edge, moved back
        // along the angle.
        double top = c.height - double(place.y) - h * std::cos(choice.angle);
        double left = double(place.x) - h * std::sin(choice.angle);
        // Lines follow straight down the mask by the full height, whatever the angle. On a canvas
        // 100 high with y = 20 and height 16, unturned text has its tops at 64, 80 and so on.
        for (int32_t n = 0, lines = text.line_count(); n < lines; ++n, top += h) {
            TextString line = text.line(n);
            double shift = 0;
            if (place.centre_width > 0) {
                int32_t width =
                    platform::text_mask_line_width(mask, place.code_page, line.chars(), line.length());
                // A line wider than the centring width keeps the left edge instead of moving
                // further left; a 60-pixel line in 100 moves by 20.
                shift = std::max(0.0, double(place.centre_width - width) / 2);
            }
            platform::text_mask_draw_line(mask, mask_position(left + shift), mask_position(top),
                                          place.code_page, line.chars(), line.length());
        }
        int32_t stride = 0;
        const uint8_t* bits = platform::text_mask_bits(mask, stride);
        apply_text_mask(c, {bits, stride}, color);
        platform::text_mask_free(mask);
    }
    font_release(font);
}

PrintPlacement print_placement(int32_t width, int32_t height, int32_t page_width, int32_t page_height) {
    // floor((side x f + 2) / 4) <= 95 % of the page  <=>  f <= (4 x floor(95 % of the page) + 1) / side.
    auto most = [](int32_t side, int32_t page) {
        int64_t room = int64_t(page) * 95 / 100;
        // For side 400 on a page of 1000 the room is 950 and the factor 9, giving 900 pixels; 10
        // would give 1000. An empty side sets no limit.
        return side > 0 ? (4 * room + 1) / side : INT32_MAX;
    };
    // One quarter is the floor even when the picture does not fit at that scale; the centred
    // offset can then be negative.
    int64_t f = std::max<int64_t>(1, std::min(most(width, page_width), most(height, page_height)));
    f = std::min<int64_t>(f, INT32_MAX / 4);
    PrintPlacement p{};
    p.scale_quarters = static_cast<int32_t>(f);
    int64_t w = (int64_t(width) * f + 2) / 4, h = (int64_t(height) * f + 2) / 4;
    p.width = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
    p.height = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
    p.x = static_cast<int32_t>((int64_t(page_width) - p.width) / 2);
    // Centred vertically only on a page wider than tall; otherwise the picture starts at the top
    // offset 0.
    p.y = page_width > page_height ? static_cast<int32_t>((int64_t(page_height) - p.height) / 2) : 0;
    return p;
}

} // namespace kuvix
