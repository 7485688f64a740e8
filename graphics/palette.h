// The fixed 224-colour palette, its reserved indices and the tables derived from it.
#pragma once
#include <cstdint>

namespace kuvix {

constexpr uint8_t COLOR_TRANSPARENT = 0;
constexpr uint8_t COLOR_SHADOW = 1;
constexpr uint8_t COLOR_WHITE = 212;
constexpr uint8_t COLOR_BLACK = 223;
constexpr int PALETTE_USED = 224;
constexpr uint32_t RGB_INDEX_TABLE_SIZE = 0x40000;

constexpr uint32_t COLOR_VALUE_TRANSPARENT = 0xFF000000u;
constexpr uint32_t COLOR_VALUE_SHADOW = 0x70000000u;

struct PaletteEntry {
    uint8_t blue, green, red, reserved;
};

// The header of an 8-bit, 32 x 32, uncompressed bottom-up device-independent bitmap, followed by its
// 256 colour entries: handed to the system with every 8-bit buffer (width and height patched).
struct PaletteHeader {
    uint32_t size;         // 40
    int32_t width, height; // 32 x 32
    uint16_t planes;       // 1
    uint16_t bit_count;    // 8
    uint32_t compression;  // 0
    uint32_t image_size;   // 0
    int32_t x_per_meter, y_per_meter;
    uint32_t colors_used;      // 0
    uint32_t colors_important; // 224
    PaletteEntry colors[256];
};
static_assert(sizeof(PaletteHeader) == 40 + 1024);

struct PaletteTables {
    PaletteHeader header;
    uint8_t shadow[256];       // index one step darker
    uint32_t color_value[256]; // 0xTTBBGGRR of each index
    const uint8_t* rgb_index;  // 262144 entries, (b6 << 12) | (g6 << 6) | r6; never 0 or 1
};

extern PaletteTables g_palette;

// Fills header, shadow and colour-value tables (not the lookup table).
void build_palette(PaletteTables& tables);

// Computes the lookup table by the nearest-colour rule into out (RGB_INDEX_TABLE_SIZE bytes).
void compute_rgb_index_table(const PaletteHeader& header, uint8_t* out);

inline uint8_t rgb_to_index(uint8_t red, uint8_t green, uint8_t blue) {
    return g_palette.rgb_index[((blue >> 2) << 12) | ((green >> 2) << 6) | (red >> 2)];
}

// True-colour input: the two reserved colours keep their indices, everything else goes through the table.
uint8_t rgb_to_index_reserved(uint8_t red, uint8_t green, uint8_t blue);

uint8_t color_value_to_index(double value);
inline double color_index_to_value(uint8_t index) {
    return g_palette.color_value[index];
}

} // namespace kuvix
