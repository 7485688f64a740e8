/*
 * Resizes, rotates, recolours and masks palette pictures, and copies blocks between pictures and
 * canvases. Picture transforms write into a newly created picture or return the given handle when
 * there is nothing to change, so a result may share its record with the input. Smooth scaling
 * expands indices to FilterPixel buffers, runs two resample passes and converts back with optional
 * dithering; the other paths move or map indices directly. Canvas functions clamp coordinates
 * first, then clip, then copy rows. Brightness and shadow drawing rely on the tables in g_palette
 * being filled.
 */
#include "graphics/picture_transforms.h"

#include <cmath>
#include <cstring>

#include "foundation/integers.h"
#include "foundation/memory.h"
#include "graphics/color_conversion.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"

namespace kuvix {

namespace {

constexpr double PI = 3.141592653589793;

// Positions far outside any canvas behave alike; kept small enough that sums of them cannot overflow.
int64_t clamp_coordinate(int64_t v) {
    constexpr int64_t FAR = int64_t(1) << 40;
    return v > FAR ? FAR : (v < -FAR ? -FAR : v);
}

int32_t clamp_signed_side(int64_t v) {
    return v > PICTURE_SIDE_LIMIT ? PICTURE_SIDE_LIMIT
                                  : (v < -PICTURE_SIDE_LIMIT ? -PICTURE_SIDE_LIMIT : static_cast<int32_t>(v));
}

// Rounded to nearest (ties to even) and clamped; the processor's conversion, not the library's call.
uint8_t clamp_byte(double v) {
    // The negated test sends NaN to 0 along with the negative sums the cubic filter can produce.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<uint8_t>(to_int32(v));
}

// A copy of the picture (width x height pixels given) with a new record.
PictureHandle copy_of(const PictureHandle& picture) {
    // The callers change the copy's pixels in place, which would show through every other handle
    // if they worked on the original record.
    PictureHandle copy = picture_create(picture->width, picture->height);
    std::memcpy(copy->pixels, picture_pixels(picture), static_cast<size_t>(picture_size(*picture)));
    return copy;
}

// One separable pass of the cubic filter: `lines` lines of n samples to m samples. Sample k of line j
// is at j * line + k * step, in the source and in the target alike (with their own steps).
struct Pass {
    int64_t n, m, lines;
    int64_t src_step, src_line, dst_step, dst_line;
};

// Computes the weights once per output position, as they are the same for every line, and then
// applies them to all lines. src and dst must not overlap, and the caller provides dst with room
// for m * lines pixels.
void resample(const Pass& p, const FilterPixel* src, FilterPixel* dst) {
    const double s = double(p.m) / double(p.n);
    // When shrinking, the filter is widened to cover all source samples that fall into one target
    // sample: 100 to 50 gives s = 0.5, f = 2 and a radius of about 4. When enlarging, the radius
    // stays about 2.
    const double f = p.m < p.n ? 1 / s : 1;
    // The small excess pushes exact halves outwards: at position 0.5 the upper end 2.5000001
    // rounds to 3, where 2.5 would round to 2.
    const double r = 2 * f + 0.0000001;
    // The taps of every output sample: first source sample, count and normalised weights.
    auto* first = static_cast<int64_t*>(memory_alloc(static_cast<ptrdiff_t>((p.m + 1) * 8 * 2)));
    // Both arrays share one allocation, so only `first` is freed. offset has one extra entry,
    // which lets offset[i + 1] - offset[i] give the count for the last sample too.
    int64_t* offset = first + p.m + 1;
    int64_t total = 0;
    for (int64_t i = 0; i < p.m; ++i) {
        double pos = double(i) / s;
        int64_t lo = static_cast<int64_t>(std::nearbyint(pos - r)),
                hi = static_cast<int64_t>(std::nearbyint(pos + r));
        // Taps beyond either end of the line are dropped, and the normalisation below makes up for
        // their weight.
        if (lo < 0) lo = 0;
        if (hi > p.n - 1) hi = p.n - 1;
        first[i] = lo;
        offset[i] = total;
        total += hi >= lo ? hi - lo + 1 : 0;
    }
    offset[p.m] = total;
    auto* weights = static_cast<double*>(memory_alloc(static_cast<ptrdiff_t>((total + 1) * 8)));
    for (int64_t i = 0; i < p.m; ++i) {
        double pos = double(i) / s, sum = 0;
        double* w = weights + offset[i];
        int64_t count = offset[i + 1] - offset[i];
        for (int64_t k = 0; k < count; ++k) {
            // Distances are divided by f to stretch the filter, and the weight is divided by f
            // again to keep its total near 1.
            w[k] = mitchell(std::fabs(double(first[i] + k) - pos) / f) / f;
            sum += w[k];
        }
        // Keeps edges from darkening. At equal size, sample 0 has weights 0.889 and 0.056 and
        // lacks its left neighbour; dividing by the sum 0.944 makes them 0.941 and 0.059.
        if (sum != 0 && sum != 1)
            for (int64_t k = 0; k < count; ++k) w[k] /= sum;
    }
    // One output sample from its five channel sums.
    auto store = [](double* c, FilterPixel& o) {
        double ts = c[3] + c[4];
        // Partly transparent or shadowed samples get their colours raised: a sum of 100 gives a
        // gain of about 1.11. Sums next to 0 or from 254 up are left alone.
        if (ts > 0.0001 && ts < 254) {
            double gain = 1 / (1 - ts / 1024);
            c[0] *= gain, c[1] *= gain, c[2] *= gain;
        }
        o = {clamp_byte(c[0]), clamp_byte(c[1]), clamp_byte(c[2]), clamp_byte(c[3]), clamp_byte(c[4])};
    };
    // A horizontal pass over a picture one pixel wide also has src_line 1 and comes here; the
    // addressing still holds, since line j starts at src + j.
    if (p.src_line == 1) {
        // Lines side by side in memory (the vertical pass): each tap adds a whole source row to the sums
        // of all lines, in the same order as one line at a time would.
        auto* sums = static_cast<double*>(memory_alloc(static_cast<ptrdiff_t>(p.lines * 5 * 8)));
        for (int64_t i = 0; i < p.m; ++i) {
            std::memset(sums, 0, static_cast<size_t>(p.lines * 5 * 8));
            const double* w = weights + offset[i];
            int64_t count = offset[i + 1] - offset[i];
            for (int64_t k = 0; k < count; ++k) {
                const FilterPixel* row = src + (first[i] + k) * p.src_step;
                const double wk = w[k];
                for (int64_t j = 0; j < p.lines; ++j) {
                    double* c = sums + 5 * j;
                    c[0] += wk * row[j].blue;
                    c[1] += wk * row[j].green;
                    c[2] += wk * row[j].red;
                    c[3] += wk * row[j].transparency;
                    c[4] += wk * row[j].shadow;
                }
            }
            for (int64_t j = 0; j < p.lines; ++j) store(sums + 5 * j, dst[j * p.dst_line + i * p.dst_step]);
        }
        memory_free(sums);
    } else {
        // Here a line's samples are close together in memory, so each line is finished before the
        // next.
        for (int64_t j = 0; j < p.lines; ++j) {
            const FilterPixel* line = src + j * p.src_line;
            FilterPixel* out = dst + j * p.dst_line;
            for (int64_t i = 0; i < p.m; ++i) {
                double c[5] = {0, 0, 0, 0, 0};
                const double* w = weights + offset[i];
                int64_t count = offset[i + 1] - offset[i];
                const FilterPixel* at = line + first[i] * p.src_step;
                for (int64_t k = 0; k < count; ++k, at += p.src_step) {
                    c[0] += w[k] * at->blue;
                    c[1] += w[k] * at->green;
                    c[2] += w[k] * at->red;
                    c[3] += w[k] * at->transparency;
                    c[4] += w[k] * at->shadow;
                }
                store(c, out[i * p.dst_step]);
            }
        }
    }
    memory_free(weights);
    memory_free(first);
}

// The two dimensions are filtered one after the other through an intermediate buffer. All buffers,
// including the one returned by picture_to_filter_pixels, are freed here.
PictureHandle resize_smooth(const PictureHandle& picture, int32_t w, int32_t h, bool dither) {
    const int32_t ow = picture->width, oh = picture->height;
    FilterPixel* src = picture_to_filter_pixels(picture);
    auto filter_buffer = [](int64_t pixels) {
        return static_cast<FilterPixel*>(
            memory_alloc(static_cast<ptrdiff_t>(pixels * int64_t(sizeof(FilterPixel)))));
    };
    FilterPixel* out = filter_buffer(int64_t(w) * h);
    Pass horizontal_first{ow, w, oh, 1, ow, 1, w}; // oh rows of ow -> w
    Pass vertical_after{oh, h, w, w, 1, w, 1};     // then w columns of oh -> h
    Pass vertical_first{oh, h, ow, ow, 1, ow, 1};  // ow columns of oh -> h
    Pass horizontal_after{ow, w, h, 1, ow, 1, w};  // then h rows of ow -> w
    // Keeps the intermediate buffer small: 640 x 480 to 320 x 120 needs 640 x 120 pixels this way
    // instead of 320 x 480. Each pass rounds to bytes, so changing the order can change the
    // resulting pixels.
    if (h < oh) {                                  // the height shrinks: vertical pass first
        FilterPixel* mid = filter_buffer(int64_t(ow) * h);
        resample(vertical_first, src, mid);
        resample(horizontal_after, mid, out);
        memory_free(mid);
    } else {
        FilterPixel* mid = filter_buffer(int64_t(w) * oh);
        resample(horizontal_first, src, mid);
        resample(vertical_after, mid, out);
        memory_free(mid);
    }
    memory_free(src);
    PictureHandle result = filter_pixels_to_picture(out, w, h, dither);
    memory_free(out);
    return result;
}

// Each target pixel takes the source pixel at its scaled position rounded down: widening 3 to 6
// reads columns 0, 0, 1, 1, 2, 2. The column list is worked out once and reused for every row.
PictureHandle resize_nearest(const PictureHandle& picture, int32_t w, int32_t h) {
    const int32_t ow = picture->width, oh = picture->height;
    const uint8_t* src = picture_pixels(picture);
    PictureHandle result = picture_create(w, h);
    auto* columns = static_cast<int32_t*>(memory_alloc(int64_t(w) * 4));
    const double sx = double(ow) / w, sy = double(oh) / h;
    for (int32_t x = 0; x < w; ++x) {
        int64_t c = static_cast<int64_t>(std::floor(sx * x));
        // Guards against a product that rounds up to the source width, which would read beyond the
        // row.
        columns[x] = static_cast<int32_t>(c > ow - 1 ? ow - 1 : c);
    }
    for (int32_t y = 0; y < h; ++y) {
        int64_t r = static_cast<int64_t>(std::floor(sy * y));
        const uint8_t* row = src + (r > oh - 1 ? oh - 1 : r) * int64_t(ow);
        uint8_t* out = result->pixels + int64_t(y) * w;
        for (int32_t x = 0; x < w; ++x) out[x] = row[columns[x]];
    }
    memory_free(columns);
    return result;
}

PictureHandle scale(const PictureHandle& picture, int32_t w, int32_t h, bool smooth, bool dither) {
    // Also spares an unchanged picture the slight blur of the filter, which does not reproduce its
    // input even at equal size.
    if (w == picture->width && h == picture->height) return picture;
    return smooth ? resize_smooth(picture, w, h, dither) : resize_nearest(picture, w, h);
}

PictureHandle mirror(const PictureHandle& picture, bool left_right, bool top_bottom) {
    if (!left_right && !top_bottom) return picture;
    const int32_t w = picture->width, h = picture->height;
    const uint8_t* src = picture_pixels(picture);
    PictureHandle result = picture_create(w, h);
    for (int32_t y = 0; y < h; ++y) {
        // Flipping top to bottom only changes which source row is read, so it combines freely with
        // the left-right flip below.
        const uint8_t* row = src + int64_t(top_bottom ? h - 1 - y : y) * w;
        uint8_t* out = result->pixels + int64_t(y) * w;
        if (left_right)
            for (int32_t x = 0; x < w; ++x) out[x] = row[w - 1 - x];
        else
            std::memcpy(out, row, static_cast<size_t>(w));
    }
    return result;
}

// Quarter turns: 1 counter-clockwise, 2 half, 3 clockwise.
PictureHandle quarter_turn(const PictureHandle& picture, int turns) {
    if (turns == 2) return mirror(picture, true, true);
    const int32_t w = picture->width, h = picture->height;
    const uint8_t* src = picture_pixels(picture);
    // Width and height change places. Rows are stored bottom first, so for one counter-clockwise
    // turn the pixel at x, y lands in row x, column h - 1 - y: in a 3 x 2 picture, 0, 0 goes to
    // row 0, column 1.
    PictureHandle result = picture_create(h, w);
    uint8_t* out = result->pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t v = src[int64_t(y) * w + x];
            if (turns == 1)
                out[int64_t(x) * h + (h - 1 - y)] = v;
            else
                out[int64_t(w - 1 - x) * h + y] = v;
        }
    return result;
}

} // namespace

// The Mitchell-Netravali cubic with both parameters at 1/3. It is 0.889 at 0, 0.056 at 1 and 0
// from 2 on; in between it dips below zero, about -0.035 at 1.5, so weighted sums can leave the
// byte range.
double mitchell(double t) {
    t = std::fabs(t);
    if (t < 1) return (7 * t * t * t - 12 * t * t + 16.0 / 3) / 6;
    if (t < 2) return (-7.0 / 3 * t * t * t + 12 * t * t - 20 * t + 32.0 / 3) / 6;
    return 0;
}

PictureHandle picture_resize(const PictureHandle& picture, int64_t width, int64_t height, bool smooth,
                             bool dither) {
    if (picture.is_empty()) return PictureHandle();
    const int32_t ow = picture->width, oh = picture->height;
    // A side beyond the limit counts as not given and is derived from the other one in proportion;
    // if both are, the picture stays as it is.
    bool wide = width > PICTURE_SIDE_LIMIT || width < -PICTURE_SIDE_LIMIT;
    bool high = height > PICTURE_SIDE_LIMIT || height < -PICTURE_SIDE_LIMIT;
    if (wide && high) return picture;
    int64_t w = width, h = height;
    if (wide) {
        // For a 64 x 32 picture with height 16 and no usable width this gives 16 * 64 / 32 = 32.
        // The height is within the limit here, so negating it cannot overflow.
        double derived = std::nearbyint(double(height < 0 ? -height : height) * ow / oh);
        w = clamp_signed_side(static_cast<int64_t>(derived > 65536 ? 65536 : derived));
        // The size was derived from magnitudes; the sign is put back because it asks for
        // mirroring.
        if (width < 0) w = -w;
    } else if (high) {
        double derived = std::nearbyint(double(width < 0 ? -width : width) * oh / ow);
        h = clamp_signed_side(static_cast<int64_t>(derived > 65536 ? 65536 : derived));
        if (height < 0) h = -h;
    }
    // Also catches a derived side that rounded to 0.
    if (w == 0 || h == 0) return PictureHandle();
    const int32_t aw = static_cast<int32_t>(w < 0 ? -w : w), ah = static_cast<int32_t>(h < 0 ? -h : h);
    // Mirroring runs on the smaller of the two sizes.
    bool before_x = w < 0 && ow < aw, before_y = h < 0 && oh < ah;
    PictureHandle source = mirror(picture, before_x, before_y);
    PictureHandle scaled = scale(source, aw, ah, smooth, dither);
    return mirror(scaled, w < 0 && !before_x, h < 0 && !before_y);
}

PictureHandle picture_rotate(const PictureHandle& picture, double angle, bool smooth, bool dither) {
    // An infinite angle or NaN has no remainder to work with, so the picture is returned
    // unchanged.
    if (!std::isfinite(angle)) return picture;
    // A remainder, however large the angle.
    double a = std::fmod(angle, 2 * PI);
    // fmod keeps the sign of its operand; this brings negative angles into the range the
    // quarter-turn test expects.
    if (a < 0) a += 2 * PI;
    if (std::fabs(a) < 0.0001) return picture;
    // Quarter turns move pixels exactly, without sampling; the tolerance absorbs the rounding of
    // an angle given in radians.
    for (int turns = 1; turns <= 3; ++turns)
        if (std::fabs(a - turns * PI / 2) < 0.0001) return quarter_turn(picture, turns);

    PictureHandle source = picture;
    // Turning a doubled picture and halving it again with the filter softens the edges: 100 x 50
    // at 45 degrees becomes 200 x 100, turns into 213 x 213 and ends as 107 x 107.
    if (smooth) // doubled first, within the side limit
        source = resize_nearest(picture, clamp_side(2 * int64_t(picture->width)),
                                clamp_side(2 * int64_t(picture->height)));
    const int32_t w = source->width, h = source->height;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    // The bounding box of the turned picture; the 0.4 biases the rounding upwards so that corners
    // are less likely to be cut.
    const int32_t W = clamp_side(static_cast<int64_t>(std::nearbyint(w * c + h * s + 0.4)));
    const int32_t H = clamp_side(static_cast<int64_t>(std::nearbyint(w * s + h * c + 0.4)));
    const uint8_t* src = picture_pixels(source);
    PictureHandle result = picture_create(W, H);
    // Works backwards: every target pixel is turned back around the centre to find its source
    // pixel. Going forwards from the source would leave holes.
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* out = result->pixels + int64_t(y) * W;
        const double dy = y - H / 2;
        for (int32_t x = 0; x < W; ++x) {
            const double dx = x - W / 2;
            const double r = std::sqrt(dx * dx + dy * dy), phi = std::atan2(dy, dx) - a;
            const double sx = std::nearbyint(r * std::cos(phi)) + w / 2,
                         sy = std::nearbyint(r * std::sin(phi)) + h / 2;
            // The bounds are tested on the doubles, before the conversion to an index, and
            // whatever falls outside the source becomes transparent.
            out[x] = sx >= 0 && sx < w && sy >= 0 && sy < h
                         ? src[static_cast<int64_t>(sy) * w + static_cast<int64_t>(sx)]
                         : COLOR_TRANSPARENT;
        }
    }
    // Rounded up so that a side of 1 does not become 0.
    if (smooth) return resize_smooth(result, (W + 1) / 2, (H + 1) / 2, dither);
    return result;
}

PictureHandle picture_brightness(const PictureHandle& picture, double factor, bool dither) {
    double k = std::fabs(factor);
    // A negative factor acts like its absolute value, and NaN changes nothing.
    if (std::isnan(k) || k == 1) return picture;
    // At 1000 every channel above 0 is already saturated, so a larger or infinite factor adds
    // nothing.
    if (k > 1000) k = 1000;
    auto channel = [k](uint8_t v) { return clamp_byte(k * v); };
    if (dither) {
        FilterPixel* pixels = picture_to_filter_pixels(picture);
        int64_t n = picture_size(*picture);
        // Only the colours are scaled; transparency and shadow keep their values.
        for (int64_t i = 0; i < n; ++i) {
            FilterPixel& p = pixels[i];
            p.blue = channel(p.blue), p.green = channel(p.green), p.red = channel(p.red);
        }
        PictureHandle result = filter_pixels_to_picture(pixels, picture->width, picture->height, true);
        memory_free(pixels);
        return result;
    }
    // Without dithering a pixel's result depends on its index alone, so 256 conversions serve the
    // whole picture. The two reserved indices map to themselves, as they are not real colours.
    uint8_t map[256];
    map[0] = COLOR_TRANSPARENT;
    map[1] = COLOR_SHADOW;
    for (int i = 2; i < 256; ++i) {
        const PaletteEntry& e = g_palette.header.colors[i];
        map[i] =
            i >= PALETTE_USED ? COLOR_BLACK : rgb_to_index(channel(e.red), channel(e.green), channel(e.blue));
    }
    PictureHandle result = copy_of(picture);
    int64_t n = picture_size(*result);
    for (int64_t i = 0; i < n; ++i) result->pixels[i] = map[result->pixels[i]];
    return result;
}

PictureHandle picture_mirror_x(const PictureHandle& picture) {
    return mirror(picture, true, false);
}

PictureHandle picture_mirror_y(const PictureHandle& picture) {
    return mirror(picture, false, true);
}

PictureHandle picture_mask(const PictureHandle& picture, const PictureHandle& mask) {
    PictureHandle result = copy_of(picture);
    const uint8_t* m = picture_pixels(mask);
    const int32_t w = result->width, h = result->height, mw = mask->width, mh = mask->height;
    // Mask and picture are aligned at their first pixel. Pixels the mask does not reach are
    // cleared like those where it is transparent, and any other mask index, shadow included, keeps
    // the pixel. The bounds are tested before the mask is read.
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = result->pixels + int64_t(y) * w;
        for (int32_t x = 0; x < w; ++x)
            if (x >= mw || y >= mh || m[int64_t(y) * mw + x] == COLOR_TRANSPARENT) row[x] = COLOR_TRANSPARENT;
    }
    return result;
}

PictureHandle picture_replace_color(const PictureHandle& picture, uint8_t a, uint8_t b, bool both) {
    uint8_t map[256];
    // Starts as the identity, so other indices pass unchanged. Each pixel is mapped once, which
    // lets a swap work without a temporary colour.
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
    map[a] = b;
    if (both) map[b] = a;
    PictureHandle result = copy_of(picture);
    int64_t n = picture_size(*result);
    for (int64_t i = 0; i < n; ++i) result->pixels[i] = map[result->pixels[i]];
    return result;
}

PictureHandle picture_from_icon(const IconHandle& icon) {
    PictureHandle result = picture_create(ICON_SIDE, ICON_SIDE);
    // An icon's pixels are copied in one block, since the result has the icon's own row length.
    std::memcpy(result->pixels, icon_pixels_of(icon), ICON_PIXEL_COUNT);
    return result;
}

PictureHandle picture_from_map(const MapHandle& map) {
    const MapRecord& m = *map;
    const int32_t w = clamp_side(int64_t(ICON_SIDE) * m.width), h = clamp_side(int64_t(ICON_SIDE) * m.height);
    PictureHandle result = picture_create(w, h);
    // Counted from the clamped size, so the copy stays inside the result even if the map is
    // larger. The cells are still addressed with the map's full width.
    const int32_t columns = w / ICON_SIDE, rows = h / ICON_SIDE;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            // A map without cells is drawn with the pixels of the empty icon.
            const uint8_t* icon =
                icon_pixels_of(m.cells != nullptr ? m.cells[int64_t(r) * m.width + c].icon : IconHandle());
            for (int32_t y = 0; y < ICON_SIDE; ++y)
                std::memcpy(result->pixels + (int64_t(r) * ICON_SIDE + y) * w + int64_t(c) * ICON_SIDE,
                            icon + y * ICON_SIDE, ICON_SIDE);
        }
    return result;
}

PictureHandle canvas_get(const Canvas& canvas, int64_t x, int64_t y, int64_t w, int64_t h) {
    x = clamp_coordinate(x), y = clamp_coordinate(y);
    // A width or height above 99999 pixels stands for the whole canvas side.
    if (w > 99999) w = canvas.width;
    if (h > 99999) h = canvas.height;
    if (w <= 0 || h <= 0) return PictureHandle();
    PictureHandle result = picture_create(clamp_side(w), clamp_side(h));
    const int32_t rw = result->width, rh = result->height;
    // Parts of the block that lie outside the canvas stay black.
    std::memset(result->pixels, COLOR_BLACK, static_cast<size_t>(picture_size(*result)));
    // The overlap of block and canvas. With x = -10 and a width of 50 on a wide canvas it runs
    // from 0 to 40, and the copy starts at column 10 of the result.
    int64_t x1 = x < 0 ? 0 : x, x2 = x + rw < canvas.width ? x + rw : canvas.width;
    int64_t y1 = y < 0 ? 0 : y, y2 = y + rh < canvas.height ? y + rh : canvas.height;
    // Without the x1 < x2 test, a block entirely beside the canvas would pass a negative length to
    // memcpy.
    for (int64_t row = y1; row < y2 && x1 < x2; ++row)
        std::memcpy(result->pixels + (row - y) * rw + (x1 - x), canvas.pixels + row * canvas.width + x1,
                    static_cast<size_t>(x2 - x1));
    return result;
}

PixelRect canvas_put(const Canvas& canvas, const PictureHandle& picture, int64_t x, int64_t y, int64_t bx,
                     int64_t by, int64_t bw, int64_t bh) {
    // Corners are inclusive, so an end before its start means an empty area.
    PixelRect none{0, 0, -1, -1};
    x = clamp_coordinate(x), y = clamp_coordinate(y), bx = clamp_coordinate(bx), by = clamp_coordinate(by);
    bw = clamp_coordinate(bw), bh = clamp_coordinate(bh);
    PictureRecord* p = picture.get();
    const int64_t pw = p->width, ph = p->height;
    // The block's corner is fixed first because the size limits below depend on it: what remains
    // is pw - bx by ph - by.
    bx = bx < 0 ? 0 : (bx > pw ? pw : bx);
    by = by < 0 ? 0 : (by > ph ? ph : by);
    bw = bw < 0 ? 0 : (bw > pw - bx ? pw - bx : bw);
    bh = bh < 0 ? 0 : (bh > ph - by ? ph - by : bh);
    // Clipped to the canvas, moving the block's corner by what is cut.
    if (x < 0) bx -= x, bw += x, x = 0;
    // y is reset last because both corrections use its old value: y = -10 with a 32-pixel block
    // from row 0 leaves 22 rows starting at row 10.
    if (y < 0) by -= y, bh += y, y = 0;
    if (x + bw > canvas.width) bw = canvas.width - x;
    if (y + bh > canvas.height) bh = canvas.height - y;
    // A block wholly off the canvas has ended up with a zero or negative size by now.
    if (bw <= 0 || bh <= 0) return none;
    int32_t kind = picture_classify(p);
    // A fully transparent picture changes no pixel, so no area is reported as touched.
    if (kind == KIND_CLEAR) return none;
    const uint8_t* src = picture_pixels(picture);
    put_pixel_block(canvas.pixels + y * canvas.width + x, canvas.width, src + by * pw + bx, pw, bw, bh, kind);
    return {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + bw - 1),
            static_cast<int32_t>(y + bh - 1)};
}

// Performs no clipping: both blocks must lie inside their buffers, and they must not overlap. The
// strides are the full row widths, which may exceed w.
void put_pixel_block(uint8_t* to, int64_t to_stride, const uint8_t* from, int64_t from_stride, int64_t w,
                     int64_t h, int32_t kind) {
    if (kind == KIND_CLEAR) return;
    for (int64_t row = 0; row < h; ++row, to += to_stride, from += from_stride) {
        // Plain pictures hold no reserved indices to interpret, so whole rows can be copied.
        if (kind == KIND_PLAIN) {
            std::memcpy(to, from, static_cast<size_t>(w));
            continue;
        }
        for (int64_t k = 0; k < w; ++k) {
            uint8_t v = from[k];
            // Shadow darkens what is already on the canvas instead of replacing it, so drawing the
            // same shadow twice darkens twice.
            if (v == COLOR_SHADOW)
                to[k] = g_palette.shadow[to[k]];
            else if (v != COLOR_TRANSPARENT)
                to[k] = v;
        }
    }
}

IconHandle canvas_icon(const Canvas& canvas, int64_t x, int64_t y) {
    x = clamp_coordinate(x), y = clamp_coordinate(y);
    int64_t x1 = x < 0 ? 0 : x, x2 = x + ICON_SIDE < canvas.width ? x + ICON_SIDE : canvas.width;
    int64_t y1 = y < 0 ? 0 : y, y2 = y + ICON_SIDE < canvas.height ? y + ICON_SIDE : canvas.height;
    // Nothing of the square is on the canvas, so the result is the empty icon and no record is
    // created.
    if (x2 <= x1 || y2 <= y1) return IconHandle();
    IconHandle icon = icon_create();
    const int64_t vw = x2 - x1, vh = y2 - y1;
    std::memset(icon->pixels, COLOR_TRANSPARENT, ICON_PIXEL_COUNT);
    // A square cut by the canvas edge is centred in the icon and not kept at its offset; with 20
    // of 32 columns visible, 6 stay transparent on each side.
    const int64_t ox = (ICON_SIDE - vw) / 2, oy = (ICON_SIDE - vh) / 2;
    for (int64_t row = 0; row < vh; ++row)
        std::memcpy(icon->pixels + (oy + row) * ICON_SIDE + ox,
                    canvas.pixels + (y1 + row) * canvas.width + x1, static_cast<size_t>(vw));
    return icon;
}

} // namespace kuvix
