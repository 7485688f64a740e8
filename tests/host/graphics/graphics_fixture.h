// The palette with its lookup table, the allocator and the record functions, as the run-time has them
// when pictures are made; and small builders of picture files.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "graphics/byte_stream.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"

namespace kuvix {

// Sets up the process-wide state that picture tests depend on, then supplies both the input and
// the expected output for them. The suite setup fills the global palette first, because the colour
// lookup table is computed from it. The builders append little-endian fields to a byte vector,
// from which whole BMP files are assembled. The diffusion function works out independently which
// palette indices a true-colour image should become, so that a test can compare them with the
// pixels of a decoded picture.
class Graphics : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(memory_init());
        build_palette(g_palette);
        // Static, because g_palette keeps a bare pointer to this storage after the setup returns.
        // A local vector would leave that pointer dangling.
        static std::vector<uint8_t> table(RGB_INDEX_TABLE_SIZE);
        compute_rgb_index_table(g_palette.header, table.data());
        g_palette.rgb_index = table.data();
        install_graphics_records();
    }
};

using Bytes = std::vector<uint8_t>;

// The low byte goes first, and bits above the sixteenth are dropped: 0x12345 is stored as 45 23.
inline void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF), put16(b, v >> 16);
}
// The terminating zero is not copied, so "BM" adds exactly two bytes.
inline void put_text(Bytes& b, const char* t) {
    b.insert(b.end(), t, t + std::strlen(t));
}

// A BMP file: headers (info header `header_size` bytes long), colour table and pixel data as given.
struct BmpSpec {
    BmpSpec(int32_t w = 1, int32_t h = 1, uint32_t b = 24, uint32_t c = 0, uint32_t used = 0)
        : width(w), height(h), bits(b), compression(c), colors_used(used) {}
    int32_t width, height;
    uint32_t bits, compression, colors_used, planes = 1, header_size = 40;
    Bytes colors; // 4 bytes an entry
    Bytes data;
    int64_t file_size = -1; // -1: the true size
};
inline Bytes bmp_file(const BmpSpec& s) {
    Bytes b;
    // The pixel data starts after the 14-byte file header, the info header and the colour table:
    // 54 for a 40-byte header without colours.
    uint32_t offset = 14 + s.header_size + static_cast<uint32_t>(s.colors.size());
    put_text(b, "BM");
    // A file_size of 0 or more is written as it stands, so a test can declare a size that differs
    // from the real one.
    put32(b, s.file_size >= 0 ? static_cast<uint32_t>(s.file_size)
                              : offset + static_cast<uint32_t>(s.data.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, s.header_size);
    put32(b, static_cast<uint32_t>(s.width));
    put32(b, static_cast<uint32_t>(s.height));
    put16(b, s.planes);
    put16(b, s.bits);
    put32(b, s.compression);
    put32(b, static_cast<uint32_t>(s.data.size()));
    put32(b, 2835), put32(b, 2835);
    put32(b, s.colors_used);
    put32(b, 0);
    // The fields above come to 14 + 40 bytes. A larger header_size is filled up with zeros and a
    // smaller one cuts the last fields off, so the colour table begins where the offset
    // calculation expects it.
    b.resize(14 + s.header_size, 0);
    b.insert(b.end(), s.colors.begin(), s.colors.end());
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// Rows of true-colour pixels (blue, green, red each), padded to 4 bytes.
inline Bytes rows24(int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
    // The vector holds nothing but rows, so padding its total size also aligns the current row:
    // three pixels take 9 bytes and get 3 zeros.
    Bytes b;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t c = rgb[static_cast<size_t>(y * width + x)];
            b.push_back(static_cast<uint8_t>(c)), b.push_back(static_cast<uint8_t>(c >> 8)),
                b.push_back(static_cast<uint8_t>(c >> 16));
        }
        while (b.size() % 4) b.push_back(0);
    }
    return b;
}

inline std::vector<uint8_t> pixels_of(const PictureHandle& p) {
    const uint8_t* px = picture_pixels(p);
    return {px, px + picture_size(*p)};
}

// Error diffusion as written down: two error rows, this one and the one before. rgb holds
// 0xRRGGBB values, rows bottom first.
inline std::vector<uint8_t> reference_diffusion(int32_t w, int32_t h, const std::vector<uint32_t>& rgb,
                                                bool reserved) {
    // Errors are stored one place to the right: pixel x writes slot x + 1. Slot 0 and slot w + 1
    // stay zero, so the edge pixels need no special case.
    std::vector<int> prev(3 * (w + 2)), cur(3 * (w + 2));
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < h; ++y) {
        // Clearing matters for the reserved colours below, which skip the error store and must
        // leave zero behind.
        std::fill(cur.begin(), cur.end(), 0);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = rgb[static_cast<size_t>(y * w + x)];
            int src[3] = {int(c & 255), int((c >> 8) & 255), int(c >> 16)}; // blue, green, red
            if (reserved && src[2] == 149 && src[1] == 34 && src[0] == 140) {
                out.push_back(0);
                continue;
            }
            if (reserved && src[2] == 97 && src[1] == 30 && src[0] == 111) {
                out.push_back(1);
                continue;
            }
            int adj[3];
            for (int k = 0; k < 3; ++k) {
                // The three terms are the errors of the left neighbour, of the same column in the
                // previous row and of the column after it.
                int e = cur[3 * x + k] + prev[3 * (x + 1) + k] + prev[3 * (x + 2) + k];
                // An error is chosen minus wanted, so it is subtracted. A sum of 16 lowers the
                // channel by 10; a sum of 3 gives 15 / 8, cut to 1.
                adj[k] = std::clamp(src[k] - 5 * e / 8, 0, 255);
            }
            uint8_t i = rgb_to_index(uint8_t(adj[2]), uint8_t(adj[1]), uint8_t(adj[0]));
            const PaletteEntry& p = g_palette.header.colors[i];
            // The error is measured from the source colour, not from the adjusted one, so a
            // correction already applied is not passed on.
            cur[3 * (x + 1)] = p.blue - src[0];
            cur[3 * (x + 1) + 1] = p.green - src[1];
            cur[3 * (x + 1) + 2] = p.red - src[2];
            out.push_back(i);
        }
        prev = cur;
    }
    return out;
}

// The result is 0xRRGGBB, the form the diffusion takes: bgr(1, 2, 3) gives 0x010203.
inline uint32_t bgr(uint8_t r, uint8_t g, uint8_t b) {
    return b | (g << 8) | (r << 16);
}

} // namespace kuvix
