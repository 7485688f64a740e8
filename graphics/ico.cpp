/*
 * Reads icons from ICO data into 32 x 32 palette indices, writes them as a file with one
 * 256-colour image, and derives the two planes of a cursor. When reading, choose picks a directory
 * entry that image_fits accepts, and read_icon then decodes it without repeating those checks.
 * Offsets count from where the icon starts, so it may lie inside a longer stream. After success
 * the source stands behind the icon; after failure icon_read puts it back where it was.
 */
#include "graphics/ico.h"

#include <cstring>

#include "graphics/color_conversion.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"

namespace kuvix {

namespace {

constexpr int32_t ENTRY_SIZE = 16;

struct Entry {
    int32_t side;   // 32 or 16
    int32_t bits;   // 8 or 4
    int64_t offset; // from the start of the file
};

// The image an entry names, as the reader takes it: a 40-byte bitmap header of the entry's size
// (height counting the mask too), the colour table, the pixels and, for 32 x 32, the mask.
bool image_fits(const ByteSource& source, int64_t start, int64_t end, const Entry& e) {
    uint8_t h[40];
    // The offset is an unsigned 32-bit value held in 64 bits, so the sum cannot wrap and the bound
    // is tested before seeking.
    if (start + e.offset + 40 > end) return false;
    source.seek(start + e.offset);
    if (!source.read_all(h, 40)) return false;
    if (load_u32(h) < 40 || load_i32(h + 4) != e.side || load_u16(h + 14) != e.bits) return false;
    int32_t height = load_i32(h + 8);
    // A height without the mask rows is accepted as well as the doubled one.
    if (height != e.side && height != 2 * e.side) return false;
    int64_t colors = int64_t(1) << e.bits;
    // For 32 x 32 with 8 bits the sum after the header is 1024 bytes of colours, 1024 of pixels
    // and 128 of mask. A 16 x 16 image needs no mask here because read_icon does not read one.
    int64_t pixels = int64_t(e.side) * e.side * e.bits / 8;
    int64_t mask = e.side == 32 ? 128 : 0;
    return start + e.offset + load_u32(h) + 4 * colors + pixels + mask <= end;
}

// Directory entry rules: 256-colour images (colour count 0 with 8 bits, or 0 as older files write)
// are taken whenever met, 16-colour ones only while nothing is taken.
bool choose(const uint8_t* dir, int32_t count, int32_t side, const ByteSource& source, int64_t start,
            int64_t end, Entry& chosen) {
    bool taken = false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* d = dir + ENTRY_SIZE * i;
        if (d[0] != side || d[1] != side) continue;
        uint32_t bit_count = load_u16(d + 6);
        Entry e{side, 0, load_u32(d + 12)};
        if (d[2] == 0 && (bit_count == 8 || bit_count == 0))
            e.bits = 8;
        else if (d[2] == 16 && !taken && (bit_count == 4 || bit_count == 0))
            e.bits = 4;
        else
            continue;
        // An entry whose image is damaged or cut off is passed over, and the search goes on with
        // the next.
        if (!image_fits(source, start, end, e)) continue;
        // A later 256-colour entry replaces an earlier choice, so the last one that fits wins;
        // among 16-colour entries it is the first.
        chosen = e;
        taken = true;
    }
    return taken;
}

bool read_icon(const ByteSource& source, int64_t start, IconHandle* out) {
    const int64_t end = start + source.remaining();
    uint8_t header[6];
    if (!source.read_all(header, 6) || load_u16(header) != 0 || load_u16(header + 2) != 1) return false;
    int32_t count = load_u16(header + 4);
    // The limit of 255 entries is what keeps the directory within the dir buffer.
    if (count < 1 || count > 255) return false;
    uint8_t dir[255 * ENTRY_SIZE];
    if (!source.read_all(dir, int64_t(count) * ENTRY_SIZE)) return false;
    Entry e{};
    // Size comes before colour depth: a 16-colour 32 x 32 image is preferred to a 256-colour 16 x
    // 16 one.
    if (!choose(dir, count, 32, source, start, end, e) && !choose(dir, count, 16, source, start, end, e))
        return false;

    uint8_t head[40];
    // choose leaves the source wherever its last check ended, so the header is sought and read
    // again. Its first field gives the distance to the colour table, which may be more than 40.
    source.seek(start + e.offset);
    source.read_all(head, 40);
    source.seek(start + e.offset + load_u32(head));
    uint8_t colors[1024];
    const int32_t color_count = 1 << e.bits;
    // The largest case is 32 x 32 with 8 bits, 1024 bytes of pixels and 128 of mask.
    uint8_t data[1024 + 128];
    const int32_t pixel_bytes = e.side * e.side * e.bits / 8;
    const int32_t mask_bytes = e.side == 32 ? 128 : 0;
    if (!source.read_all(colors, 4 * color_count) || !source.read_all(data, pixel_bytes + mask_bytes))
        return false;
    uint8_t table[256];
    translation_table(colors, color_count, table);

    IconHandle icon = icon_create();
    uint8_t* p = icon->pixels;
    // The possible row lengths are 32, 16 and 8 bytes, all multiples of four, so rows follow each
    // other without padding.
    const int32_t row_bytes = e.side * e.bits / 8;
    for (int32_t y = 0; y < ICON_SIDE; ++y) {
        for (int32_t x = 0; x < ICON_SIDE; ++x) {
            int32_t sx = x * e.side / ICON_SIDE, sy = y * e.side / ICON_SIDE; // 16 x 16 doubled
            const uint8_t* row = data + sy * row_bytes;
            // Two 4-bit pixels share a byte with the left one in the high half: 0xA3 gives 10 and
            // then 3.
            uint32_t v = e.bits == 8 ? row[sx] : (row[sx / 2] >> ((sx & 1) ? 0 : 4)) & 15;
            p[y * ICON_SIDE + x] = table[v];
        }
    }
    if (e.side == 32) {
        // The mask is applied after the colours, so a set bit makes its pixel transparent whatever
        // colour the file gives it.
        const uint8_t* mask = data + pixel_bytes;
        for (int32_t i = 0; i < ICON_PIXEL_COUNT; ++i)
            if ((mask[i / 8] >> (7 - i % 8)) & 1) p[i] = COLOR_TRANSPARENT;
    }

    // Behind the largest image of the directory, within the bytes there are.
    int64_t behind = start + 6 + int64_t(count) * ENTRY_SIZE;
    // All entries count here, including those choose rejected, so that data following the icon is
    // found. The end is limited to the bytes available because these offsets and sizes come
    // unchecked from the directory.
    for (int32_t i = 0; i < count; ++i) {
        int64_t stop =
            start + int64_t(load_u32(dir + ENTRY_SIZE * i + 12)) + load_u32(dir + ENTRY_SIZE * i + 8);
        if (stop > behind) behind = stop;
    }
    source.seek(behind < end ? behind : end);
    *out = std::move(icon);
    return true;
}

} // namespace

bool icon_read(const ByteSource& source, IconHandle* out) {
    int64_t start = source.position();
    // *out is assigned only when reading has succeeded, so the caller's icon is unchanged on
    // failure.
    if (read_icon(source, start, out)) return true;
    source.seek(start);
    return false;
}

void icon_write_bytes(const uint8_t pixels[1024], uint8_t out[ICO_WRITTEN_SIZE]) {
    // Fields not set below stay 0, among them the colour count and bit count of the directory
    // entry, a pair that choose takes as 256 colours.
    std::memset(out, 0, ICO_WRITTEN_SIZE);
    store_u16(out + 2, 1);
    store_u16(out + 4, 1);
    uint8_t* dir = out + 6;
    dir[0] = 32, dir[1] = 32;
    store_u32(dir + 8, ICO_WRITTEN_SIZE - 22);
    // 22 is the 6-byte header plus one 16-byte entry, so the image follows directly.
    store_u32(dir + 12, 22);
    uint8_t* bmp = out + 22;
    store_u32(bmp, 40);
    store_u32(bmp + 4, 32);
    // 64 rows are 32 of pixels and 32 of mask.
    store_u32(bmp + 8, 64);
    store_u16(bmp + 12, 1);
    store_u16(bmp + 14, 8);
    store_u32(bmp + 20, 1024);
    uint8_t* colors = bmp + 40;
    // Colour 0 is left as the zeros of the memset.
    for (int i = 1; i < 256; ++i) {
        const PaletteEntry& e = g_palette.header.colors[i];
        colors[4 * i] = e.blue, colors[4 * i + 1] = e.green, colors[4 * i + 2] = e.red;
    }
    std::memcpy(colors + 1024, pixels, 1024);
    uint8_t* mask = colors + 2048;
    // The leftmost pixel goes to the highest bit, the order in which read_icon tests the mask.
    for (int i = 0; i < 1024; ++i)
        if (pixels[i] == COLOR_TRANSPARENT) mask[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
}

void icon_write(const ByteSink& sink, const IconHandle& icon) {
    uint8_t bytes[ICO_WRITTEN_SIZE];
    icon_write_bytes(icon_pixels_of(icon), bytes);
    sink.write(bytes, ICO_WRITTEN_SIZE);
}

void icon_cursor_planes(const uint8_t pixels[1024], CursorPlanes& out) {
    std::memset(&out, 0, sizeof out);
    // This hot spot near the middle holds unless a pixel below marks another.
    out.hot_x = out.hot_y = 16;
    for (int32_t y = 0; y < 32; ++y) { // y counts rows from the bottom, as the pixels are stored
        for (int32_t x = 0; x < 32; ++x) {
            uint32_t c = pixels[y * 32 + x];
            bool and_bit, xor_bit;
            // An and bit of 1 keeps the screen pixel and 0 clears it; the xor bit then inverts the
            // result.
            if (c == 0 || (c >= 128 && c <= 211)) {
                and_bit = true, xor_bit = false; // transparent
            } else if (c <= 62) {
                and_bit = true, xor_bit = true; // inverted screen
            } else if (c <= 127) {
                // Colours 63..127 arrive here: 63 gives 61 % 6 = 1 and is white, 66 gives 64 % 6 =
                // 4 and is black.
                and_bit = false, xor_bit = (c - 2) % 6 < 3; // white for the light shades, else black
            } else {
                and_bit = false, xor_bit = c <= 217; // light greys white, the others black
            }
            // The planes have the top row first, so y = 0 goes to row 31, starting at bit 992,
            // which is byte 124.
            int32_t bit = (31 - y) * 32 + x;
            if (and_bit) out.and_plane[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            if (xor_bit) out.xor_plane[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            // Each pixel in this range overwrites the hot spot. As rows run from the bottom up,
            // the rightmost such pixel of the highest row wins.
            if (c >= 50 && c <= 211) out.hot_x = x, out.hot_y = 31 - y;
        }
    }
}

} // namespace kuvix
