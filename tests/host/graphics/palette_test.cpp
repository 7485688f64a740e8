/*
 * Checks the palette, its shadow and colour value tables, and the conversions between RGB, colour
 * values and indices. The suite's set-up builds the global palette once and derives the RGB lookup
 * table from it; the tests then only read this shared state. The last test runs the external
 * resource builder and decodes its output, with the table computed here as the reference.
 */
#include "graphics/palette.h"
#include "image/block_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

using namespace kuvix;

namespace {

class Palette : public ::testing::Test {
  protected:
    // The order matters: the lookup table is computed from the header that build_palette fills.
    // The vector gets its full size before data() is taken, and must not be resized later, because
    // g_palette.rgb_index keeps a raw pointer into it.
    static void SetUpTestSuite() {
        build_palette(g_palette);
        table.resize(RGB_INDEX_TABLE_SIZE);
        compute_rgb_index_table(g_palette.header, table.data());
        g_palette.rgb_index = table.data();
    }
    static std::vector<uint8_t> table;
};
std::vector<uint8_t> Palette::table;

TEST_F(Palette, Entries) {
    struct Case {
        int index;
        uint8_t r, g, b;
    } cases[] = {
        {0, 149, 34, 140},    {1, 97, 30, 111}, {2, 255, 0, 0},       {3, 215, 0, 0},
        {7, 43, 0, 0},        {8, 255, 72, 72}, {206, 255, 186, 210}, {212, 255, 255, 255},
        {218, 115, 115, 115}, {223, 0, 0, 0},   {224, 0, 0, 0},       {255, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PaletteEntry& e = g_palette.header.colors[c.index];
        EXPECT_EQ(e.red, c.r) << c.index;
        EXPECT_EQ(e.green, c.g) << c.index;
        EXPECT_EQ(e.blue, c.b) << c.index;
    }
    EXPECT_EQ(g_palette.header.colors_important, 224u);
    EXPECT_EQ(g_palette.header.bit_count, 8);
}

TEST_F(Palette, ShadowTable) {
    // Ordinary colours step to a darker entry, as 2 does to 3, while the reserved 0 and 1 and the
    // entries from 224 up land on 223, black.
    const std::pair<int, int> cases[] = {{212, 214}, {7, 223},   {0, 223},   {1, 223},   {2, 3},
                                         {6, 7},     {211, 223}, {205, 223}, {217, 223}, {220, 222},
                                         {221, 223}, {222, 223}, {224, 223}, {255, 223}};
    for (auto [index, darker] : cases) EXPECT_EQ(g_palette.shadow[index], darker) << index;
}

// Red sits in the lowest byte: index 2, pure red, gives 0x0000FF and index 134, pure blue, gives
// 0xFF0000. Indices 0 and 1 give markers above the 24-bit colour range.
TEST_F(Palette, ColorValues) {
    const std::pair<int, uint32_t> cases[] = {{0, 0xFF000000u}, {1, 0x70000000u}, {2, 0x0000FFu},
                                              {212, 0xFFFFFFu}, {223, 0},         {224, 0},
                                              {134, 0xFF0000u}};
    for (auto [index, value] : cases) EXPECT_EQ(g_palette.color_value[index], value) << index;
    // The value is 0xFF000000 taken as unsigned; a signed conversion would give -16777216.
    EXPECT_EQ(color_index_to_value(0), 4278190080.0);
}

TEST_F(Palette, RgbToIndex) {
    struct Case {
        uint8_t r, g, b;
        int index;
    } cases[] = {{255, 255, 255, 212}, {0, 0, 0, 223}, {255, 0, 0, 2}, {0, 0, 255, 134}, {0, 255, 0, 80}};
    for (const Case& c : cases) EXPECT_EQ(rgb_to_index(c.r, c.g, c.b), c.index);
    // The plain lookup must not yield 0 or 1, which mean transparent and shadow. Only the reserved
    // variant gives those, and on an exact match: blue 141 instead of 140 already gives an
    // ordinary index.
    for (uint32_t key = 0; key < RGB_INDEX_TABLE_SIZE; ++key) ASSERT_GE(table[key], 2) << key;
    EXPECT_EQ(rgb_to_index_reserved(149, 34, 140), COLOR_TRANSPARENT);
    EXPECT_EQ(rgb_to_index_reserved(97, 30, 111), COLOR_SHADOW);
    EXPECT_GE(rgb_to_index_reserved(149, 34, 141), 2);
}

TEST_F(Palette, ColorValueToIndex) {
    // The edges of the marker range are tried: 0x60000000 gives 1, but 0x5FFFFFFF is still a
    // colour, white by its low 24 bits. Negative values and those too large for 32 bits give 0.
    const std::pair<double, int> cases[] = {
        {16777215, 212},   {0, 223},         {-1, 0},  {0x6FFFFFFF, 1}, {0x60000000, 1},
        {0x5FFFFFFF, 212}, {0x80000000u, 0}, {255, 2}, {254.5, 2},      {1e300, 0}};
    for (auto [value, index] : cases) EXPECT_EQ(color_value_to_index(value), index) << value;
}

// The run-time's LOADER resource, as the resource builder makes it.
TEST_F(Palette, LoaderResourceDecodesToTheRuleExactly) {
    std::string path = ::testing::TempDir() + "loader.bin";
    std::string command = std::string(KUVIX_RESBUILD) + " loader " + path;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> resource((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // Without this check, size() - 6 below could wrap around, being unsigned. The six header bytes
    // are not part of the coded stream.
    ASSERT_GT(resource.size(), 6u);
    EXPECT_TRUE(std::equal(resource.begin(), resource.begin() + 6, BLOCK_RESOURCE_HEADER));

    std::vector<uint8_t> decoded(RGB_INDEX_TABLE_SIZE);
    BlockDecodeResult r = block_decompress(decoded.data(), RGB_INDEX_TABLE_SIZE, resource.data() + 6,
                                           static_cast<uint32_t>(resource.size() - 6));
    EXPECT_EQ(r.produced, RGB_INDEX_TABLE_SIZE);
    EXPECT_TRUE(r.end_marker);
    EXPECT_EQ(r.consumed, resource.size() - 6) << "the end marker is the stream's last byte";
    EXPECT_EQ(decoded, table);
}

} // namespace
