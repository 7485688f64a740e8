/*
 * Turns bitmap streams into palette-index pictures and writes pictures back as RLE8 files.
 * Decoding checks the header first, expands run-length data into plain rows, and then converts
 * either kind of row in one step that maps or diffuses the colours into a new picture. Every later
 * size and pointer rests on the header check, so it has to come first. Writing runs the row coder
 * twice over the picture, once to learn the length the headers need and once to emit the rows.
 * Rows keep their storage order throughout, the bottom row first.
 */
#include "graphics/bmp.h"

#include <cstring>

#include "foundation/memory.h"
#include "graphics/color_conversion.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"

namespace kuvix {

namespace {

// Header fields once checked. The sizes are 64-bit so that adding the file's own header length and
// the table length cannot overflow.
struct BmpInfo {
    int64_t header_size;
    int32_t width, height;
    uint32_t bits, compression;
    int64_t colors; // entries of the colour table
};

// The fields the reader accepts, checked against the stream.
bool parse_info(const uint8_t* s, int64_t size, BmpInfo& info) {
    if (size < BMP_INFO_HEADER_SIZE) return false;
    info.header_size = load_u32(s);
    // A header longer than 40 bytes is accepted; its extra bytes are skipped because the colour
    // table is found through this size.
    if (info.header_size < BMP_INFO_HEADER_SIZE || info.header_size > size) return false;
    info.width = load_i32(s + 4);
    info.height = load_i32(s + 8); // top-down bitmaps (negative heights) are not accepted
    uint32_t planes = load_u16(s + 12);
    info.bits = load_u16(s + 14);
    info.compression = load_u32(s + 16);
    uint32_t used = load_u32(s + 32);
    if (info.width < 1 || info.width > PICTURE_SIDE_LIMIT || info.height < 1 ||
        info.height > PICTURE_SIDE_LIMIT)
        return false;
    // Two sides that each pass can still give too many pixels, so the product is tested as well,
    // in 64 bits.
    if (int64_t(info.width) * info.height > READ_PIXEL_LIMIT || planes != 1) return false;
    switch (info.bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return false;
    }
    // Plain rows go with every depth, RLE8 only with 8 bits and RLE4 only with 4. expand_rle
    // relies on this when it treats anything but 8 bits as nibbles.
    bool compression_ok = info.compression == 0 || (info.compression == 1 && info.bits == 8) ||
                          (info.compression == 2 && info.bits == 4);
    if (!compression_ok) return false;
    info.colors = 0;
    if (info.bits <= 8) {
        int64_t most = int64_t(1) << info.bits;
        if (used > most) return false;
        // A count of 0 means the full table, so 4 bits gives 16 entries. There is thus at least
        // one entry, and convert_rows can fall back on entry 0.
        info.colors = used != 0 ? used : most;
    }
    return info.header_size + 4 * info.colors <= size;
}

// Rows are padded to 32 bits: 5 pixels at 4 bits are 20 bits, (20 + 31) / 32 = 1 word, so 4 bytes.
int64_t row_stride(int32_t width, uint32_t bits) {
    return (int64_t(width) * bits + 31) / 32 * 4;
}

// Stores an 8-bit or 4-bit pixel without a bounds test, so callers must keep x and y inside the
// bitmap. At 4 bits the even column is the high nibble: x = 3 changes the low half of byte 1 and
// keeps column 2.
void put_pixel(uint8_t* buffer, int64_t stride, uint32_t bits, int32_t x, int32_t y, uint32_t value) {
    uint8_t* row = buffer + int64_t(y) * stride;
    if (bits == 8) {
        row[x] = static_cast<uint8_t>(value);
        return;
    }
    uint8_t& b = row[x / 2];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 15))
                : static_cast<uint8_t>((b & 0x0F) | (value << 4));
}

// Expands RLE8 or RLE4 data into rows of `stride` bytes (zero where the data puts nothing). Runs are
// clipped to their row; the delta escape moves right and up; the data ends at the end-of-bitmap escape,
// at the last row or where the bytes end.
void expand_rle(const uint8_t* data, int64_t size, const BmpInfo& info, uint8_t* buffer, int64_t stride) {
    std::memset(buffer, 0, static_cast<size_t>(stride * info.height));
    const uint32_t bits = info.bits;
    int64_t at = 0;
    int32_t x = 0, y = 0;
    while (at + 2 <= size && y < info.height) {
        uint32_t count = data[at], value = data[at + 1];
        at += 2;
        if (count != 0) { // an encoded run: one byte, or for 4 bits two alternating nibbles
            // At 4 bits, count 3 with value 0x5A puts 5, 10, 5. Pixels past the right edge are
            // dropped, not wrapped.
            for (uint32_t k = 0; k < count && x < info.width; ++k, ++x) {
                uint32_t v = bits == 8 ? value : ((k & 1) ? value & 15 : value >> 4);
                put_pixel(buffer, stride, bits, x, y, v);
            }
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (at + 2 > size) break;
            // The jump may leave x beyond the width or y beyond the last row; the writes test x,
            // and the loop condition tests y.
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else { // absolute run of `value` pixels, padded to 16 bits
            // Five pixels at 4 bits take 3 bytes, and one pad byte is skipped below. If the stream
            // ends inside the run, only pixels whose bytes are present are put.
            int64_t bytes = bits == 8 ? value : (value + 1) / 2;
            if (at + bytes > size) bytes = size - at;
            for (uint32_t k = 0; k < value; ++k) {
                int64_t byte = bits == 8 ? k : k / 2;
                if (byte >= bytes) break;
                uint32_t v =
                    bits == 8 ? data[at + byte] : ((k & 1) ? data[at + byte] & 15 : data[at + byte] >> 4);
                if (x < info.width) put_pixel(buffer, stride, bits, x, y, v);
                ++x;
            }
            if (x > info.width) x = info.width;
            at += bytes + (bytes & 1);
        }
    }
}

// Up to 4 bits, pixels go through a table and are not diffused. Deeper rows are diffused with
// errors carried from row to row, so they must be taken in storage order.
void convert_rows(const BmpInfo& info, const uint8_t* colors, const uint8_t* pixels, int64_t stride,
                  uint8_t* out) {
    const int32_t w = info.width;
    if (info.bits <= 4) {
        uint8_t table[256];
        translation_table(colors, static_cast<int32_t>(info.colors), table);
        for (int32_t y = 0; y < info.height; ++y) {
            const uint8_t* row = pixels + int64_t(y) * stride;
            uint8_t* o = out + int64_t(y) * w;
            for (int32_t x = 0; x < w; ++x) {
                // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 reads byte 1
                // shifted right by 5.
                uint32_t v =
                    info.bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
                o[x] = table[v];
            }
        }
        return;
    }
    Diffusion d;
    diffusion_begin(d, w);
    uint8_t* bgr = static_cast<uint8_t*>(memory_alloc(3 * int64_t(w)));
    for (int32_t y = 0; y < info.height; ++y) {
        const uint8_t* row = pixels + int64_t(y) * stride;
        uint8_t* o = out + int64_t(y) * w;
        switch (info.bits) {
        case 8:
            for (int32_t x = 0; x < w; ++x) {
                // An index past a short colour table takes colour 0 instead of reading beyond the
                // table.
                const uint8_t* c = colors + 4 * (row[x] < info.colors ? row[x] : 0);
                bgr[3 * x] = c[0], bgr[3 * x + 1] = c[1], bgr[3 * x + 2] = c[2];
            }
            diffuse_row(d, bgr, 3, true, o);
            break;
        case 16:
            // Widened 5-bit channels step over the reserved colours (red 18 gives 148 and 19 gives
            // 156, never 149), so the exact test is left off.
            expand_rgb555_row(row, w, bgr);
            diffuse_row(d, bgr, 3, false, o);
            break;
        default: diffuse_row(d, row, static_cast<int32_t>(info.bits / 8), true, o); break;
        }
    }
    memory_free(bgr);
    diffusion_end(d);
}

} // namespace

bool bmp_decode_stream(const uint8_t* stream, int64_t size, PictureHandle* out) {
    BmpInfo info;
    if (!parse_info(stream, size, info)) return false;
    const uint8_t* colors = stream + info.header_size;
    const uint8_t* data = colors + 4 * info.colors;
    int64_t data_size = size - (info.header_size + 4 * info.colors);
    int64_t stride = row_stride(info.width, info.bits);
    uint8_t* expanded = nullptr;
    if (info.compression != 0) {
        // Row padding can make the buffer larger than the pixel count (one 8-bit pixel takes 4
        // bytes), so it has a limit of its own.
        if (stride * info.height > READ_BUFFER_LIMIT) return false;
        expanded = static_cast<uint8_t*>(memory_alloc(static_cast<ptrdiff_t>(stride * info.height)));
        expand_rle(data, data_size, info, expanded, stride);
        data = expanded;
    } else if (stride * info.height > data_size) {
        // Plain rows are read in place and must all be there, while run-length data may end early.
        return false;
    }
    PictureHandle picture = picture_create(info.width, info.height);
    convert_rows(info, colors, data, stride, picture->pixels);
    memory_free(expanded);
    *out = std::move(picture);
    return true;
}

// Takes one stretch of equal bytes at a time and either adds it to the pending literal group or
// writes the group and then the run. The row 5 5 5 7 becomes 3 5, 1 7, 0 0.
int32_t bmp_encode_row(const uint8_t* row, int32_t width, uint8_t* out) {
    int32_t n = 0;
    int32_t group_start = 0, group = 0; // the pending literal group: row[group_start .. + group)
    auto flush = [&]() {
        // An absolute run needs at least 3 pixels, because 0, 1 and 2 after a zero byte are the
        // escapes. The group 1 2 3 becomes 0 3 1 2 3 0, padded to 16 bits.
        if (group >= 3) {
            out[n++] = 0;
            out[n++] = static_cast<uint8_t>(group);
            std::memcpy(out + n, row + group_start, static_cast<size_t>(group));
            n += group;
            if (group & 1) out[n++] = 0;
        } else {
            for (int32_t k = 0; k < group; ++k) out[n++] = 1, out[n++] = row[group_start + k];
        }
        group = 0;
    };
    auto add_literal = [&](int32_t at) {
        if (group == 0) group_start = at;
        ++group;
        if (group == 255) flush();
    };
    int32_t x = 0;
    while (x < width) {
        int32_t run = 1;
        while (x + run < width && row[x + run] == row[x]) ++run;
        // A short repeat stays in an open group: two equal bytes cost two bytes either way, and
        // literals after a break would need a new group header.
        if (run == 1 || (run == 2 && group >= 2) || (run == 3 && group >= 3)) {
            for (int32_t k = 0; k < run; ++k) add_literal(x + k);
        } else {
            flush();
            // The count is one byte, so a run of 300 is written as 255 and then 45.
            for (int32_t left = run; left > 0; left -= 255) {
                out[n++] = static_cast<uint8_t>(left > 255 ? 255 : left);
                out[n++] = row[x];
            }
        }
        x += run;
    }
    flush();
    out[n++] = 0;
    out[n++] = 0;
    return n;
}

// The headers go out before the pixels and a sink only appends, so the first pass encodes the rows
// just to add up their lengths.
void bmp_write(const ByteSink& sink, const PictureHandle& picture) {
    const uint8_t* pixels = picture_pixels(picture);
    const int32_t w = picture->width, h = picture->height;
    uint8_t* row = static_cast<uint8_t*>(memory_alloc(2 * int64_t(w) + 2));
    uint32_t data_length = 2; // the end-of-bitmap escape
    for (int32_t y = 0; y < h; ++y)
        data_length += static_cast<uint32_t>(bmp_encode_row(pixels + int64_t(y) * w, w, row));

    uint8_t head[BMP_WRITTEN_DATA_OFFSET] = {};
    head[0] = 'B', head[1] = 'M';
    store_u32(head + 2, BMP_WRITTEN_DATA_OFFSET + data_length);
    store_u32(head + 10, BMP_WRITTEN_DATA_OFFSET);
    uint8_t* info = head + BMP_FILE_HEADER_SIZE;
    store_u32(info, BMP_INFO_HEADER_SIZE);
    store_u32(info + 4, static_cast<uint32_t>(w));
    store_u32(info + 8, static_cast<uint32_t>(h));
    store_u16(info + 12, 1);
    store_u16(info + 14, 8);
    store_u32(info + 16, 1);
    store_u32(info + 20, data_length);
    store_u32(info + 24, 5906);
    store_u32(info + 28, 5906);
    store_u32(info + 32, PALETTE_USED);
    store_u32(info + 36, PALETTE_USED);
    uint8_t* colors = info + BMP_INFO_HEADER_SIZE;
    // Index i gets table entry i, so pixel bytes need no translation when written.
    for (int i = 0; i < PALETTE_USED; ++i) {
        const PaletteEntry& e = g_palette.header.colors[i];
        colors[4 * i] = e.blue, colors[4 * i + 1] = e.green, colors[4 * i + 2] = e.red, colors[4 * i + 3] = 0;
    }
    sink.write(head, sizeof head);
    for (int32_t y = 0; y < h; ++y) sink.write(row, bmp_encode_row(pixels + int64_t(y) * w, w, row));
    const uint8_t end[2] = {0, 1};
    sink.write(end, 2);
    memory_free(row);
}

} // namespace kuvix
