/*
 * Builds the fixed palette as a bitmap header and derives the tables that turn indices into colour
 * values, darker indices and back. build_palette fills everything in PaletteTables except the
 * rgb_index pointer; compute_rgb_index_table searches a finished header, so it has to run after
 * it. The lookups at the end read g_palette, and those that go through rgb_to_index also need
 * rgb_index to point at a computed table.
 */
#include "graphics/palette.h"

#include "foundation/integers.h"
#include "graphics/picture_reading.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kuvix {

PaletteTables g_palette;

namespace {

constexpr uint8_t BASE_COLORS[35][3] = {
    {255, 0, 0},     {255, 72, 72},   {255, 116, 116}, {255, 166, 158}, {255, 220, 210}, {255, 114, 0},
    {255, 198, 150}, {255, 182, 0},   {255, 192, 96},  {255, 255, 0},   {255, 255, 128}, {255, 255, 192},
    {178, 255, 0},   {0, 255, 0},     {128, 255, 128}, {192, 255, 192}, {0, 255, 146},   {138, 255, 222},
    {0, 255, 255},   {0, 186, 255},   {124, 222, 255}, {0, 128, 255},   {0, 0, 255},     {72, 80, 255},
    {128, 144, 255}, {154, 192, 255}, {210, 238, 255}, {114, 0, 255},   {174, 0, 255},   {198, 162, 255},
    {255, 0, 255},   {255, 128, 255}, {255, 0, 138},   {255, 128, 192}, {255, 186, 210},
};
constexpr int SHADE_FACTORS[5] = {216, 176, 132, 88, 44};

PaletteEntry entry(int r, int g, int b) {
    return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0};
}

} // namespace

// Index layout: 0 transparent, 1 shadow, 2 to 211 for 35 groups of six (a base colour, then five
// darker shades), 212 to 223 for greys from white to black, and zeroed entries above.
void build_palette(PaletteTables& t) {
    PaletteHeader& h = t.header;
    std::memset(&h, 0, sizeof h);
    h.size = 40;
    h.width = 32;
    h.height = 32;
    h.planes = 1;
    h.bit_count = 8;
    h.colors_important = PALETTE_USED;
    h.colors[0] = entry(149, 34, 140);
    h.colors[1] = entry(97, 30, 111);
    for (int k = 0; k < 35; ++k) {
        const uint8_t* c = BASE_COLORS[k];
        h.colors[2 + 6 * k] = entry(c[0], c[1], c[2]);
        for (int s = 1; s <= 5; ++s) {
            int f = SHADE_FACTORS[s - 1];
            // The bytes are promoted to int, so 255 * 216 = 55080 fits before the division brings
            // it down to 215.
            h.colors[2 + 6 * k + s] = entry(c[0] * f / 256, c[1] * f / 256, c[2] * f / 256);
        }
    }
    for (int g = 0; g < 12; ++g) {
        int v = (2805 - 255 * g) / 11;
        h.colors[212 + g] = entry(v, v, v);
    }

    // The last shade of a colour group has no darker neighbour and goes to black: (7 - 1) % 6 is
    // 0, so 7 becomes 223, while 2 becomes 3.
    for (int i = 0; i < 256; ++i) {
        uint8_t& s = t.shadow[i];
        if (i < 2 || i > 223 || (i - 1) % 6 == 0)
            s = COLOR_BLACK;
        else if (i <= 211)
            s = static_cast<uint8_t>(i + 1);
        else if (i <= 221)
            s = static_cast<uint8_t>(i + 2);
        else
            s = COLOR_BLACK;
    }

    t.color_value[0] = COLOR_VALUE_TRANSPARENT;
    t.color_value[1] = COLOR_VALUE_SHADOW;
    for (int i = 2; i < 256; ++i) {
        const PaletteEntry& e = h.colors[i];
        t.color_value[i] = i < PALETTE_USED ? e.red + 256u * e.green + 65536u * e.blue : 0;
    }
}

void compute_rgb_index_table(const PaletteHeader& header, uint8_t* out) {
    for (uint32_t key = 0; key < RGB_INDEX_TABLE_SIZE; ++key) {
        // Repeats the top two bits at the bottom so that six bits span the full byte range: 63
        // gives 255, 32 gives 130.
        auto expand = [](uint32_t v) { return static_cast<int>((v << 2) | (v >> 4)); };
        int r = expand(key & 63), g = expand((key >> 6) & 63), b = expand(key >> 12);
        int best = 2, best_distance = 1 << 30;
        // Starting at 2 keeps the reserved indices out of the table; the strict comparison below
        // lets the lowest index win a tie.
        for (int i = 2; i < PALETTE_USED; ++i) {
            const PaletteEntry& e = header.colors[i];
            int d = std::abs(r - e.red) + std::abs(g - e.green) + std::abs(b - e.blue);
            if (d < best_distance) {
                best_distance = d;
                best = i;
            }
        }
        out[key] = static_cast<uint8_t>(best);
    }
}

uint8_t rgb_to_index_reserved(uint8_t red, uint8_t green, uint8_t blue) {
    // Must be compared exactly and first, because the table ignores the two low bits of each
    // channel.
    if (red == 149 && green == 34 && blue == 140) return COLOR_TRANSPARENT;
    if (red == 97 && green == 30 && blue == 111) return COLOR_SHADOW;
    return rgb_to_index(red, green, blue);
}

uint32_t palette_color_value(uint8_t index) {
    return g_palette.color_value[index];
}

uint8_t color_value_to_index(double value) {
    double rounded = round_even(value);
    // Low 32 bits of the rounded integer, unsigned; out-of-range magnitudes wrap like the integer would.
    uint32_t v;
    // Written as a negation so that NaN takes this branch too, like the infinities, and ends up
    // transparent.
    if (!(std::fabs(rounded) < 9.2e18))
        v = 0x80000000u;
    else
        v = static_cast<uint32_t>(static_cast<int64_t>(rounded));
    if (v >= 0x80000000u) return COLOR_TRANSPARENT;
    // Below this bound the top byte is ignored: 255 is pure red and gives index 2.
    if (v >= 0x60000000u) return COLOR_SHADOW;
    return rgb_to_index(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

} // namespace kuvix
