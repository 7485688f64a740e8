// The BMP reader and writer: every bit depth, run-length data, the reserved colours, diffusion, and the
// files the reader refuses.
#include "graphics/bmp.h"
#include "graphics/picture_files.h"
#include "graphics_fixture.h"

namespace kuvix {
namespace {

class Bmp : public Graphics {};

bool read(const Bytes& file, PictureHandle* out, int64_t* end = nullptr) {
    MemorySource m{file.data(), static_cast<int64_t>(file.size())};
    bool ok = picture_read(m.source(), out);
    if (end) *end = m.at;
    return ok;
}

TEST_F(Bmp, TrueColourReservedColoursAndDiffusion) {
    // Row 0: the two reserved colours, one a step away, then colours; row 1: a flat grey.
    const int32_t w = 5, h = 3;
    std::vector<uint32_t> rgb = {bgr(149, 34, 140), bgr(97, 30, 111), bgr(150, 34, 140), bgr(10, 200, 30),
                                 bgr(255, 255, 255)};
    for (int k = 0; k < 10; ++k) rgb.push_back(bgr(128, 128, 128));
    std::vector<uint8_t> expected = reference_diffusion(w, h, rgb, true);
    ASSERT_EQ(expected[0], 0);
    ASSERT_EQ(expected[1], 1);
    ASSERT_GE(expected[2], 2);

    BmpSpec s24{w, h};
    s24.data = rows24(w, h, rgb);
    BmpSpec s32{w, h, 32};
    for (uint32_t c : rgb) put32(s32.data, c | 0xAB000000u); // the fourth byte is ignored
    for (const BmpSpec& s : {s24, s32}) {
        PictureHandle p;
        ASSERT_TRUE(read(bmp_file(s), &p)) << s.bits;
        EXPECT_EQ(p->width, w);
        EXPECT_EQ(p->height, h);
        EXPECT_EQ(pixels_of(p), expected) << s.bits;
    }
}

TEST_F(Bmp, FlatGreyDiffusesIntoNeighbouringGreys) {
    // (128,128,128) lies between the greys 139 (index 217) and 115 (index 218): diffusion mixes them.
    const int32_t w = 16, h = 8;
    std::vector<uint32_t> rgb(w * h, bgr(128, 128, 128));
    BmpSpec s{w, h};
    s.data = rows24(w, h, rgb);
    PictureHandle p;
    ASSERT_TRUE(read(bmp_file(s), &p));
    std::vector<uint8_t> px = pixels_of(p);
    EXPECT_EQ(px, reference_diffusion(w, h, rgb, true));
    int light = 0, dark = 0;
    for (uint8_t v : px) {
        EXPECT_TRUE(v == 217 || v == 218) << int(v);
        (v == 217 ? light : dark)++;
    }
    EXPECT_GT(light, 0);
    EXPECT_GT(dark, 0);
}

TEST_F(Bmp, SixteenBitsWidenEachChannelWithoutReservedTest) {
    const int32_t w = 3, h = 1;
    BmpSpec s{w, h, 16};
    // 0x7FFF white, 0x001F blue, then the 5-bit form of (149,34,140) which is not exact and so a colour.
    uint16_t values[] = {0x7FFF, 0x001F,
                         static_cast<uint16_t>((149 >> 3) << 10 | (34 >> 3) << 5 | (140 >> 3))};
    for (uint16_t v : values) put16(s.data, v | 0x8000); // the top bit is ignored
    put16(s.data, 0);
    PictureHandle p;
    ASSERT_TRUE(read(bmp_file(s), &p));
    std::vector<uint32_t> rgb;
    for (uint16_t v : values) {
        auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
        rgb.push_back(
            bgr(uint8_t(widen((v >> 10) & 31)), uint8_t(widen((v >> 5) & 31)), uint8_t(widen(v & 31))));
    }
    EXPECT_EQ(pixels_of(p), reference_diffusion(w, h, rgb, false));
    EXPECT_EQ(pixels_of(p)[0], COLOR_WHITE);
}

Bytes palette_entries(std::initializer_list<uint32_t> bgra) {
    Bytes b;
    for (uint32_t c : bgra) put32(b, c);
    return b;
}

TEST_F(Bmp, PaletteDepthsTranslateTheirTables) {
    const uint32_t transparent = 140 | (34 << 8) | (149 << 16), shadow = 111 | (30 << 8) | (97 << 16);
    // Two colours: entry 0 is the transparent colour, entry 1 white.
    BmpSpec one{10, 1, 1};
    one.colors = palette_entries({transparent, 0xFFFFFF});
    one.data = {0xA5, 0x40, 0, 0}; // 1010 0101 01
    PictureHandle p;
    ASSERT_TRUE(read(bmp_file(one), &p));
    EXPECT_EQ(pixels_of(p), (std::vector<uint8_t>{212, 0, 212, 0, 0, 212, 0, 212, 0, 212}));

    // Four bits, three colours used: the shadow colour, a shadow colour with a reserved byte set (not
    // exact, so a colour), red; index 5 is past the table and gives 223.
    BmpSpec four{4, 1, 4};
    four.colors_used = 3;
    four.colors = palette_entries({shadow, shadow | 0x01000000u, 0x00FF0000});
    four.data = {0x01, 0x25, 0, 0};
    ASSERT_TRUE(read(bmp_file(four), &p));
    EXPECT_EQ(pixels_of(p), (std::vector<uint8_t>{1, rgb_to_index(97, 30, 111), 2, 223}));
}

TEST_F(Bmp, EightBitsDiffuseTheirColoursAndKeepReservedOnes) {
    BmpSpec s{4, 1, 8};
    s.colors_used = 3;
    s.colors = palette_entries({140 | (34 << 8) | (149 << 16) | 0x55000000u, 0x808080, 0x102030});
    s.data = {0, 1, 2, 7}; // 7 is past the table: entry 0
    PictureHandle p;
    ASSERT_TRUE(read(bmp_file(s), &p));
    std::vector<uint32_t> rgb = {bgr(149, 34, 140), bgr(128, 128, 128), bgr(0x10, 0x20, 0x30),
                                 bgr(149, 34, 140)};
    EXPECT_EQ(pixels_of(p), reference_diffusion(4, 1, rgb, true));
    EXPECT_EQ(pixels_of(p)[0], 0);
    EXPECT_EQ(pixels_of(p)[3], 0);
}

// A picture of every colour index with runs, single pixels and pairs.
PictureHandle sample_picture(int32_t w, int32_t h) {
    PictureHandle p = picture_create(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int v = (x / (1 + y % 5) + 7 * y) % PALETTE_USED;
            if (y % 3 == 0 && x > w / 2) v = y % PALETTE_USED;
            p->pixels[y * w + x] = static_cast<uint8_t>(v);
        }
    return p;
}

TEST_F(Bmp, WrittenFilesReadBackToTheSameIndices) {
    for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {300, 7}, {64, 40}, {600, 3}}) {
        PictureHandle p = sample_picture(w, h);
        Bytes file;
        VectorSink v{&file};
        picture_write(v.sink(), p);
        EXPECT_EQ(load_u32(file.data() + 2), file.size());
        PictureHandle back;
        int64_t end = 0;
        ASSERT_TRUE(read(file, &back, &end)) << w << "x" << h;
        EXPECT_EQ(end, static_cast<int64_t>(file.size()));
        EXPECT_EQ(pixels_of(back), pixels_of(p)) << w << "x" << h;
    }
}

TEST_F(Bmp, TheEmptyPicturesFile) {
    Bytes file;
    VectorSink v{&file};
    picture_write(v.sink(), PictureHandle());
    // 32 rows of one run (32 x index 0) and the end of the line, then the end of the bitmap.
    ASSERT_EQ(file.size(), 950u + 32 * 4 + 2);
    Bytes head;
    put_text(head, "BM");
    put32(head, 1080), put32(head, 0), put32(head, 950);
    put32(head, 40), put32(head, 32), put32(head, 32), put16(head, 1), put16(head, 8), put32(head, 1);
    put32(head, 130), put32(head, 5906), put32(head, 5906), put32(head, 224), put32(head, 224);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), head);
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 58), (Bytes{140, 34, 149, 0}));
    EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 212, file.begin() + 54 + 4 * 213), (Bytes{255, 255, 255, 0}));
    for (int r = 0; r < 32; ++r)
        EXPECT_EQ(Bytes(file.begin() + 950 + 4 * r, file.begin() + 954 + 4 * r), (Bytes{32, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.end() - 2, file.end()), (Bytes{0, 1}));
}

TEST_F(Bmp, RowCodingFollowsTheEncoderRules) {
    struct Case {
        Bytes row, coded;
    } cases[] = {
        {{5, 5, 5, 5}, {4, 5, 0, 0}},
        {{1, 2, 3}, {0, 3, 1, 2, 3, 0, 0, 0}},       // a literal group of 3, padded
        {{1, 2}, {1, 1, 1, 2, 0, 0}},                // a group of 2: encoded singles
        {{1, 2, 3, 3}, {0, 4, 1, 2, 3, 3, 0, 0}},    // a pair joins a group of 2
        {{1, 3, 3}, {1, 1, 2, 3, 0, 0}},             // ... but not a group of 1
        {{1, 2, 4, 4, 4}, {1, 1, 1, 2, 3, 4, 0, 0}}, // a triple does not join a group of 2
        {{1, 2, 3, 4, 4, 4}, {0, 6, 1, 2, 3, 4, 4, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[64];
        int32_t n = bmp_encode_row(c.row.data(), static_cast<int32_t>(c.row.size()), out);
        EXPECT_EQ(Bytes(out, out + n), c.coded);
    }
    Bytes run(600, 9);
    uint8_t out[1300];
    int32_t n = bmp_encode_row(run.data(), 600, out);
    EXPECT_EQ(Bytes(out, out + n), (Bytes{255, 9, 255, 9, 90, 9, 0, 0}));
    Bytes literal(300);
    for (int i = 0; i < 300; ++i) literal[i] = static_cast<uint8_t>(i % 200 + 2);
    n = bmp_encode_row(literal.data(), 300, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255); // literal groups close at 255 pixels
}

TEST_F(Bmp, RunLengthDataExpands) {
    const uint32_t white = 0xFFFFFF, red = 0xFF0000;
    BmpSpec s8{6, 3, 8, 1, 2};
    s8.colors = palette_entries({white, red});
    // Row 0: a run that is too long (clipped to the row), the end of the line; row 1: an absolute run
    // of 3, a delta by (1, 1) and one pixel; the end of the bitmap.
    s8.data = {9, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 2, 1, 1, 1, 1, 0, 1};
    PictureHandle p;
    ASSERT_TRUE(read(bmp_file(s8), &p));
    EXPECT_EQ(pixels_of(p),
              (std::vector<uint8_t>{2, 2, 2, 2, 2, 2, 2, 212, 2, 212, 212, 212, 212, 212, 212, 212, 2, 212}));

    BmpSpec s4{5, 1, 4, 2, 2};
    s4.colors = palette_entries({white, red});
    s4.data = {3, 0x10, 0, 3, 0x01, 0x10, 0, 1}; // run 1 0 1, absolute 0 1 (clipped), end
    ASSERT_TRUE(read(bmp_file(s4), &p));
    EXPECT_EQ(pixels_of(p), (std::vector<uint8_t>{2, 212, 2, 212, 2}));
}

TEST_F(Bmp, LongerInfoHeadersAreReadByTheirSize) {
    for (uint32_t size : {108u, 124u}) {
        BmpSpec s{2, 1, 8};
        s.header_size = size;
        s.colors_used = 2;
        s.colors = palette_entries({0xFFFFFF, 0x000000});
        s.data = {1, 0, 0, 0};
        PictureHandle p;
        ASSERT_TRUE(read(bmp_file(s), &p)) << size;
        EXPECT_EQ(pixels_of(p), (std::vector<uint8_t>{223, 212})) << size;
    }
}

TEST_F(Bmp, FilesOutsideTheFormatAreRefused) {
    auto base = [] {
        BmpSpec s{4, 2, 24};
        s.data = Bytes(24, 0x40);
        return s;
    };
    std::vector<std::pair<const char*, Bytes>> cases;
    auto add = [&](const char* name, auto change) {
        BmpSpec s = base();
        change(s);
        cases.push_back({name, bmp_file(s)});
    };
    add("top-down", [](BmpSpec& s) { s.height = -2; });
    add("width 0", [](BmpSpec& s) { s.width = 0; });
    add("width 32769", [](BmpSpec& s) { s.width = 32769; });
    add("bit fields", [](BmpSpec& s) { s.bits = 16, s.compression = 3; });
    add("RLE8 with 4 bits", [](BmpSpec& s) { s.bits = 4, s.compression = 1; });
    add("2 bits", [](BmpSpec& s) { s.bits = 2; });
    add("2 planes", [](BmpSpec& s) { s.planes = 2; });
    add("colour count above 2^bits",
        [](BmpSpec& s) { s.bits = 1, s.colors_used = 3, s.data = Bytes(8, 0), s.colors = Bytes(12, 0); });
    add("colour table beyond the data",
        [](BmpSpec& s) { s.bits = 8, s.colors_used = 200, s.data = Bytes(8, 0); });
    add("short pixel data", [](BmpSpec& s) { s.data.resize(23); });
    add("pixels beyond the file size field", [](BmpSpec& s) { s.file_size = 60; });
    add("header size below 40", [](BmpSpec& s) { s.header_size = 12; });
    add("file size field below 44", [](BmpSpec& s) { s.file_size = 43; });
    add("huge sizes, little data", [](BmpSpec& s) { s.width = 32768, s.height = 32768; });
    for (const auto& [name, file] : cases) {
        PictureHandle p = picture_create(3, 3);
        PictureRecord* before = p.get();
        int64_t end = -1;
        EXPECT_FALSE(read(file, &p, &end)) << name;
        EXPECT_EQ(end, 0) << name << ": the position goes back";
        EXPECT_EQ(p.get(), before) << name;
    }
    // A file size field beyond the file is bounded by what the file holds.
    BmpSpec s = base();
    s.file_size = 1 << 30;
    PictureHandle p;
    EXPECT_TRUE(read(bmp_file(s), &p));
}

} // namespace
} // namespace kuvix
