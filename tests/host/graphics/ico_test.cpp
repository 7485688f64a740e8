// Icon files: which image is taken, the mask, 16 x 16 images, the written file; the cursor planes.
#include "graphics/ico.h"
#include "graphics_fixture.h"

namespace kuvix {
namespace {

class Ico : public Graphics {};

struct IcoImage {
    int side = 32;
    int bits = 8;           // of the bitmap
    int dir_colors = 0;     // the directory's colour count
    int dir_bits = 8;       // the directory's bit count
    uint8_t fill = 1;       // every pixel's colour-table index
    bool mask_left = false; // AND bits set in the left half
};

// One image: bitmap header, colour table (entry k = grey k), pixels, mask.
Bytes ico_image(const IcoImage& im) {
    Bytes b;
    put32(b, 40), put32(b, im.side), put32(b, 2 * im.side), put16(b, 1), put16(b, im.bits);
    b.resize(40, 0);
    int colors = im.bits == 32 ? 0 : 1 << im.bits;
    for (int k = 0; k < colors; ++k) put32(b, (k * 0x010101u) & 0xFFFFFF);
    int bits_per_pixel = im.bits;
    int row = im.side * bits_per_pixel / 8;
    for (int y = 0; y < im.side; ++y)
        for (int i = 0; i < row; ++i)
            b.push_back(im.bits == 8 ? im.fill : im.bits == 4 ? uint8_t(im.fill * 17) : 0x40);
    int mask_row = (im.side / 8 + 3) / 4 * 4;
    for (int y = 0; y < im.side; ++y)
        for (int i = 0; i < mask_row; ++i) b.push_back(im.mask_left && i < im.side / 16 ? 0xFF : 0);
    return b;
}

Bytes ico_file(const std::vector<IcoImage>& images) {
    Bytes b;
    put16(b, 0), put16(b, 1), put16(b, static_cast<uint32_t>(images.size()));
    std::vector<Bytes> data;
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const IcoImage& im : images) {
        data.push_back(ico_image(im));
        b.push_back(static_cast<uint8_t>(im.side)), b.push_back(static_cast<uint8_t>(im.side));
        b.push_back(static_cast<uint8_t>(im.dir_colors)), b.push_back(0);
        put16(b, 1), put16(b, static_cast<uint32_t>(im.dir_bits));
        put32(b, static_cast<uint32_t>(data.back().size())), put32(b, offset);
        offset += static_cast<uint32_t>(data.back().size());
    }
    for (const Bytes& d : data) b.insert(b.end(), d.begin(), d.end());
    return b;
}

bool read(const Bytes& file, IconHandle* out, int64_t* at = nullptr) {
    MemorySource m{file.data(), static_cast<int64_t>(file.size())};
    bool ok = icon_read(m.source(), out);
    if (at) *at = m.at;
    return ok;
}

uint8_t grey(int k) {
    return rgb_to_index(uint8_t(k), uint8_t(k), uint8_t(k));
}

TEST_F(Ico, TheTwoHundredFiftySixColourImageWinsWhateverTheOrder) {
    IcoImage sixteen{32, 4, 16, 4, 3};
    IcoImage full{32, 8, 0, 8, 200};
    for (auto order : {std::vector{sixteen, full}, std::vector{full, sixteen}}) {
        IconHandle icon;
        ASSERT_TRUE(read(ico_file(order), &icon));
        EXPECT_EQ(icon_pixels_of(icon)[0], grey(200));
    }
}

TEST_F(Ico, TrueColourEntriesAreNotTakenForPaletteImages) {
    IcoImage true_colour{32, 32, 0, 32, 0};
    IconHandle icon;
    EXPECT_FALSE(read(ico_file({true_colour}), &icon));
    IcoImage sixteen{32, 4, 16, 4, 5};
    ASSERT_TRUE(read(ico_file({true_colour, sixteen}), &icon));
    EXPECT_EQ(icon_pixels_of(icon)[100], grey(5));
    // Older files leave the directory's bit count 0: the bitmap says 8.
    IcoImage old{32, 8, 0, 0, 9};
    ASSERT_TRUE(read(ico_file({old}), &icon));
    EXPECT_EQ(icon_pixels_of(icon)[0], grey(9));
}

TEST_F(Ico, MaskAndSmallImages) {
    IconHandle icon;
    ASSERT_TRUE(read(ico_file({IcoImage{32, 8, 0, 8, 7, true}}), &icon));
    const uint8_t* px = icon_pixels_of(icon);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[15], 0);
    EXPECT_EQ(px[16], grey(7));
    // A 16 x 16 image is doubled; its mask is not used.
    IcoImage small{16, 4, 16, 4, 2, true};
    ASSERT_TRUE(read(ico_file({small}), &icon));
    px = icon_pixels_of(icon);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(px[i], grey(2)) << i;
}

TEST_F(Ico, WrittenIconsReadBack) {
    IconHandle icon = icon_create();
    for (int i = 0; i < 1024; ++i) icon->pixels[i] = static_cast<uint8_t>(i % 224);
    Bytes file;
    VectorSink v{&file};
    icon_write(v.sink(), icon);
    ASSERT_EQ(file.size(), static_cast<size_t>(ICO_WRITTEN_SIZE));
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 22),
              (Bytes{0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 0, 0, 0, 0, 0xA8, 8, 0, 0, 22, 0, 0, 0}));
    EXPECT_EQ(load_u32(file.data() + 22 + 8), 64u);
    EXPECT_EQ(Bytes(file.begin() + 62, file.begin() + 70), (Bytes{0, 0, 0, 0, 111, 30, 97, 0}));
    EXPECT_EQ(file[2110 + 0], 0x80) << "pixel 0 is transparent: its AND bit is set";
    EXPECT_EQ(file[2110 + 1], 0x00);
    IconHandle back;
    int64_t at = 0;
    ASSERT_TRUE(read(file, &back, &at));
    EXPECT_EQ(at, ICO_WRITTEN_SIZE);
    EXPECT_EQ(std::memcmp(icon_pixels_of(back), icon->pixels, 1024), 0);
}

TEST_F(Ico, BrokenFilesFail) {
    Bytes good = ico_file({IcoImage{}});
    std::vector<std::pair<const char*, Bytes>> cases;
    Bytes b = good;
    b[0] = 1;
    cases.push_back({"reserved not 0", b});
    b = good;
    b[2] = 2;
    cases.push_back({"type 2", b});
    b = good;
    b[4] = 0;
    cases.push_back({"no images", b});
    b = good;
    b[6] = 48, b[7] = 48;
    cases.push_back({"48 x 48 only", b});
    b = good;
    store_u32(b.data() + 18, 0xFFFFFF00u);
    cases.push_back({"offset beyond the file", b});
    b = Bytes(good.begin(), good.end() - 200);
    cases.push_back({"image cut short", b});
    for (const auto& [name, file] : cases) {
        IconHandle icon;
        int64_t at = -1;
        EXPECT_FALSE(read(file, &icon, &at)) << name;
        EXPECT_EQ(at, 0) << name;
        EXPECT_TRUE(icon.is_empty()) << name;
    }
}

TEST_F(Ico, CursorPlanesAndHotSpot) {
    uint8_t pixels[1024] = {};
    // Bottom row (stored first): index 212 (white) at column 0, 223 (black) at column 1, 100 (shade 2 of
    // its group: white) at 2, 105 (shade 1... of group 98: (105-2)%6 = 1, white) and 110 (black shade?).
    pixels[0] = 212, pixels[1] = 223, pixels[2] = 64, pixels[3] = 67, pixels[4] = 30, pixels[5] = 150;
    pixels[31 * 32 + 10] = 60; // top row: hot spot candidate, but the bottom row's come... earlier
    CursorPlanes c;
    icon_cursor_planes(pixels, c);
    auto bit = [](const uint8_t* plane, int x, int y_from_top) {
        return (plane[y_from_top * 4 + x / 8] >> (7 - x % 8)) & 1;
    };
    struct Case {
        int x, and_bit, xor_bit;
    } bottom[] = {{0, 0, 1}, {1, 0, 0}, {2, 0, 1}, {3, 0, 0}, {4, 1, 1}, {5, 1, 0}, {6, 1, 0}};
    for (const Case& k : bottom) {
        EXPECT_EQ(bit(c.and_plane, k.x, 31), k.and_bit) << k.x;
        EXPECT_EQ(bit(c.xor_plane, k.x, 31), k.xor_bit) << k.x;
    }
    // The last pixel in 50..211, bottom row to top row: the one in the top row.
    EXPECT_EQ(c.hot_x, 10);
    EXPECT_EQ(c.hot_y, 0);
    uint8_t none[1024] = {};
    icon_cursor_planes(none, c);
    EXPECT_EQ(c.hot_x, 16);
    EXPECT_EQ(c.hot_y, 16);
}

} // namespace
} // namespace kuvix
