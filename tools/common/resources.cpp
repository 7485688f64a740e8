/*
 * Turns BMP and WAV bytes already in memory into the pixel and sound data of a program, and builds
 * the colour lookup table packed as a resource. Colours pass through map_colour, which fills the
 * shared g_palette on first use, so the loaders need no set-up call. The loaders check sizes
 * before they read, and on failure set error and return false. pack_pixels takes what load_bmp
 * fills. build_loader_resource works on a PaletteTables of its own rather than on g_palette.
 */
#include "tools/common/resources.h"

#include "graphics/palette.h"
#include "graphics/pixel_codec.h"
#include "image/block_codec.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace kuvix::tools {

namespace {

uint32_t le32(const uint8_t* p) {
    // The top byte is widened first: shifted as an int, a byte of 0x80 or more would not fit. The
    // bytes 36 00 00 00 (hex) give 54.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The palette and its lookup table, built once for the tools.
void ensure_palette() {
    // The static pointer owns the table for the rest of the run, because g_palette.rgb_index keeps
    // pointing into it. A non-null table also marks the work as done.
    static std::unique_ptr<uint8_t[]> table;
    if (table) return;
    build_palette(g_palette);
    table.reset(new uint8_t[RGB_INDEX_TABLE_SIZE]);
    compute_rgb_index_table(g_palette.header, table.get());
    g_palette.rgb_index = table.get();
}

} // namespace

uint8_t map_colour(uint8_t red, uint8_t green, uint8_t blue) {
    ensure_palette();
    return rgb_to_index_reserved(red, green, blue);
}

std::vector<uint8_t> default_palette_bytes() {
    ensure_palette();
    std::vector<uint8_t> out(PALETTE_USED * 4);
    std::memcpy(out.data(), g_palette.header.colors, out.size());
    return out;
}

bool load_bmp(const std::vector<uint8_t>& f, PixelImage& out, std::string& error) {
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') {
        error = "not a BMP file";
        return false;
    }
    uint32_t offset = le32(&f[10]);
    uint32_t info = le32(&f[14]);
    if (info < 40 || 14 + uint64_t(info) > f.size()) {
        error = "unsupported BMP header";
        return false;
    }
    int32_t w = static_cast<int32_t>(le32(&f[18]));
    int32_t h = static_cast<int32_t>(le32(&f[22]));
    uint16_t bits = le16(&f[28]);
    uint32_t compression = le32(&f[30]);
    uint32_t colours = le32(&f[46]);
    bool top_down = h < 0;
    if (top_down) h = -h;
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768) {
        error = "BMP size out of range";
        return false;
    }
    if (!(compression == 0 || (compression == 3 && bits == 32)) ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
        error = "only uncompressed BMP files with 1, 4, 8, 24 or 32 bits per pixel are read";
        return false;
    }
    uint8_t lut[256] = {};
    if (bits <= 8) {
        // A count of 0 stands for the full 1 << bits entries. Entries the file does not give keep
        // index 0 in lut, so a pixel value past n still reads a valid slot.
        uint32_t n = colours ? colours : (1u << bits);
        if (n > 256) n = 256;
        size_t at = 14 + info;
        if (at + size_t(n) * 4 > f.size()) {
            error = "BMP colour table is cut short";
            return false;
        }
        for (uint32_t i = 0; i < n; ++i)
            lut[i] = map_colour(f[at + 4 * i + 2], f[at + 4 * i + 1], f[at + 4 * i]);
    }
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4;
    // offset is compared first so that the subtraction after it cannot wrap below zero.
    if (offset > f.size() || stride * uint64_t(h) > f.size() - offset) {
        error = "BMP pixel data is cut short";
        return false;
    }
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    out.pixels.assign(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        // Output row 0 is the bottom row. A bottom-up file already has that order; a top-down one
        // is read from its end: with h = 3, y = 0 takes file row 2.
        const uint8_t* row = f.data() + offset + stride * static_cast<uint64_t>(top_down ? h - 1 - y : y);
        uint8_t* dst = out.pixels.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            switch (bits) {
            case 1: dst[x] = lut[(row[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: dst[x] = lut[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
            case 8: dst[x] = lut[row[x]]; break;
            case 24: dst[x] = map_colour(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            case 32: dst[x] = map_colour(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
            }
        }
    }
    return true;
}

bool load_wav(const std::vector<uint8_t>& f, SoundItem& out, std::string& error) {
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    const uint8_t* fmt = nullptr;
    uint32_t fmt_size = 0;
    const uint8_t* data = nullptr;
    uint32_t data_size = 0;
    size_t pos = 12;
    while (pos + 8 <= f.size()) {
        uint32_t size = le32(&f[pos + 4]);
        // A chunk that claims more than the file holds is cut to what is left, so a truncated
        // sound still loads.
        if (size > f.size() - pos - 8) size = static_cast<uint32_t>(f.size() - pos - 8);
        if (std::memcmp(&f[pos], "fmt ", 4) == 0) fmt = &f[pos + 8], fmt_size = size;
        if (std::memcmp(&f[pos], "data", 4) == 0) data = &f[pos + 8], data_size = size;
        // An odd-sized chunk is followed by one pad byte that its size does not count.
        pos += 8 + size + (size & 1);
    }
    if (!fmt || fmt_size < 16 || !data) {
        error = "WAV file without fmt or data chunk";
        return false;
    }
    out.format_tag = le16(fmt);
    uint16_t channels = le16(fmt + 2), bits = le16(fmt + 14);
    if (channels < 1 || channels > 255 || bits > 255) {
        error = "WAV channel count or sample size out of range";
        return false;
    }
    out.channels = static_cast<uint8_t>(channels);
    out.rate = le32(fmt + 4);
    out.bits = static_cast<uint8_t>(bits);
    out.data.clear();
    if (out.format_tag != 1) {
        // The format block with its extra-size field goes in front of the coded data.
        uint16_t extra = fmt_size >= 18 ? le16(fmt + 16) : 0;
        // extra is cut to what the chunk holds: with fmt_size 20 and a stored 32, 2 bytes are
        // copied. With fmt_size 16 it is 0, yet its two bytes are still written, so the layout
        // stays the same.
        if (18u + extra > fmt_size && fmt_size >= 18) extra = static_cast<uint16_t>(fmt_size - 18);
        out.data.assign(fmt, fmt + 16);
        out.data.push_back(static_cast<uint8_t>(extra)), out.data.push_back(static_cast<uint8_t>(extra >> 8));
        if (extra) out.data.insert(out.data.end(), fmt + 18, fmt + 18 + extra);
    }
    out.data.insert(out.data.end(), data, data + data_size);
    return true;
}

std::vector<uint8_t> pack_pixels(const PixelImage& image) {
    uint32_t n = static_cast<uint32_t>(image.pixels.size());
    std::vector<uint8_t> out(pixel_codec_bound(n));
    out.resize(pixel_codec_encode(out.data(), image.pixels.data(), n, image.width));
    return out;
}

std::vector<uint8_t> build_loader_resource() {
    PaletteTables tables;
    build_palette(tables);
    std::vector<uint8_t> table(RGB_INDEX_TABLE_SIZE);
    compute_rgb_index_table(tables.header, table.data());
    std::vector<uint8_t> stream = block_compress(table.data(), RGB_INDEX_TABLE_SIZE);

    // Refuse to ship a table the run-time would read back differently.
    std::vector<uint8_t> check(RGB_INDEX_TABLE_SIZE + 16, 0xEE);
    // The 16 spare bytes let a stream that decodes too long show up in produced, and the 0xEE
    // filling keeps unwritten bytes from passing as zeros. consumed must match too, so that
    // nothing trails the end marker.
    BlockDecodeResult r = block_decompress(check.data(), static_cast<uint32_t>(check.size()), stream.data(),
                                           static_cast<uint32_t>(stream.size()));
    if (r.produced != RGB_INDEX_TABLE_SIZE || !r.end_marker || r.consumed != stream.size() ||
        std::memcmp(check.data(), table.data(), RGB_INDEX_TABLE_SIZE) != 0) {
        std::fprintf(stderr, "kuvix-resbuild: the encoded table does not decode back exactly\n");
        return {};
    }
    std::vector<uint8_t> out(sizeof BLOCK_RESOURCE_HEADER + stream.size());
    std::memcpy(out.data(), BLOCK_RESOURCE_HEADER, sizeof BLOCK_RESOURCE_HEADER);
    std::memcpy(out.data() + sizeof BLOCK_RESOURCE_HEADER, stream.data(), stream.size());
    return out;
}

} // namespace kuvix::tools
