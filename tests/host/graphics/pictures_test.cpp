// Picture, icon and map records: unpacking from the image, copy on write and the kind.
#include "foundation/pools.h"
#include "graphics/pixel_codec.h"
#include "graphics_fixture.h"

namespace kuvix {
namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class Records : public Graphics {};

// A program-image item as the loader keeps it: the size word, then the coded pixels.
Bytes image_item(const std::vector<uint8_t>& pixels, uint32_t width) {
    // Room for the size word and the codec's worst case; the item is cut to its real length once
    // that is known.
    Bytes item(4 + pixel_codec_bound(static_cast<uint32_t>(pixels.size())));
    uint32_t n =
        pixel_codec_encode(item.data() + 4, pixels.data(), static_cast<uint32_t>(pixels.size()), width);
    item.resize(4 + n);
    // The size word counts the coded bytes only, not its own four.
    store_u32(item.data(), n);
    return item;
}

TEST_F(Records, ImagePicturesUnpackOnFirstUse) {
    std::vector<uint8_t> pixels(6 * 4);
    // Every third pixel is 0 and the others run from 41 to 63, so the picture has both transparent
    // and coloured pixels and must classify as mixed.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 40 + i);
    Bytes item = image_item(pixels, 6);
    // The record comes from memory_alloc because the last handle is to free it. Its packed pixels
    // belong to the local item, which therefore has to outlive the unpacking.
    auto* record = new (memory_alloc(sizeof(PictureRecord))) PictureRecord{RECORD_PERMANENT};
    record->kind = KIND_PACKED, record->width = 6, record->height = 4, record->pixels = item.data();
    PictureHandle a = PictureHandle::share(record), b = a;
    // Two handles on top of the permanent base. Reading the pixels next unpacks the record and
    // drops that base, which leaves the plain count of 2.
    EXPECT_EQ(a.reference_count(), RECORD_PERMANENT + 2);
    EXPECT_EQ(pixels_of(a), pixels);
    EXPECT_EQ(record->kind, KIND_RAW);
    EXPECT_EQ(a.reference_count(), 2) << "unpacked, the record is counted like any other";
    EXPECT_EQ(picture_classify(record), KIND_MIXED);
    // Copy on write: b gets its own record, a keeps the old pixels.
    uint8_t* own = picture_make_unique(b);
    own[0] = 99;
    EXPECT_NE(b.get(), a.get());
    EXPECT_EQ(pixels_of(a), pixels);
    EXPECT_EQ(b->kind, KIND_RAW);
    EXPECT_EQ(a.reference_count(), 1);
    // The last holder frees the unpacked record and its pixels (the sanitizer build checks).
}

TEST_F(Records, TheEmptyPictureIsThirtyTwoSquareTransparent) {
    PictureHandle empty;
    EXPECT_EQ(empty->width, 32);
    EXPECT_EQ(pixels_of(empty), std::vector<uint8_t>(1024, 0));
    EXPECT_EQ(picture_classify(empty.get()), KIND_CLEAR);
    PictureHandle mine = empty;
    // All empty handles show the same blank picture, so a write through one of them must go to a
    // fresh copy.
    picture_make_unique(mine)[5] = 7;
    EXPECT_FALSE(mine.is_empty());
    EXPECT_EQ(pixels_of(empty)[5], 0);
}

// Only a run of zeros is clear. A 1, the shadow index, makes the result mixed even when no other
// value occurs, as in {1, 1}.
TEST_F(Records, Classification) {
    struct Case {
        std::vector<uint8_t> pixels;
        int32_t kind;
    } cases[] = {
        {{5, 6, 7}, KIND_PLAIN}, {{0, 0, 0}, KIND_CLEAR}, {{0, 1, 0}, KIND_MIXED},
        {{1, 1}, KIND_MIXED},    {{9, 0}, KIND_MIXED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_pixels(c.pixels.data(), static_cast<int64_t>(c.pixels.size())), c.kind);
}

TEST_F(Records, SidesAreClamped) {
    PictureHandle p = picture_create(0, 40000);
    EXPECT_EQ(p->width, 1);
    EXPECT_EQ(p->height, PICTURE_SIDE_LIMIT);
    p = picture_create(-5, 7);
    EXPECT_EQ(p->width, 1);
    EXPECT_EQ(p->height, 7);
    // The low 32 bits of this value are zero, so narrowing it before the clamp would give side 1
    // instead of the limit.
    EXPECT_EQ(clamp_side(int64_t(1) << 40), PICTURE_SIDE_LIMIT);
}

TEST_F(Records, IconsUnpackAndCopyOnWrite) {
    std::vector<uint8_t> pixels(1024);
    // Values stay within 0 to 223. Pixel 0 is 0, which makes the icon mixed and lets the write of
    // 200 through b be told from a's pixel.
    for (int i = 0; i < 1024; ++i) pixels[i] = static_cast<uint8_t>(i % 224);
    Bytes item = image_item(pixels, 32);
    auto* record = new (memory_alloc(sizeof(IconRecord))) IconRecord{RECORD_PERMANENT};
    record->kind = KIND_PACKED, record->pixels = item.data();
    IconHandle a = IconHandle::share(record);
    const uint8_t* px = icon_pixels_of(a);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 1024), pixels);
    EXPECT_EQ(a.reference_count(), 1);
    IconHandle b = a;
    icon_make_unique(b)[0] = 200;
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(icon_pixels_of(a)[0], 0);
    EXPECT_EQ(icon_classify(a.get()), KIND_MIXED);
    IconHandle empty;
    EXPECT_EQ(icon_classify(empty.get()), KIND_CLEAR);
}

TEST_F(Records, MapsAreCappedAndCopiedOnWrite) {
    IconHandle icon = icon_create();
    std::memset(icon->pixels, 50, 1024);
    // map_create is expected to fill new cells with this pooled icon; cell 5, the last of the 3 x
    // 2 map, is checked for it below.
    icon_pool.push(icon);
    MapHandle m = map_create(0, -3);
    EXPECT_EQ(m->width, 1);
    EXPECT_EQ(m->height, 1);
    m = map_create(100000, 100000);
    EXPECT_EQ(m->width, PICTURE_SIDE_LIMIT);
    // The sides are multiplied in 64 bits so that the check itself cannot overflow.
    EXPECT_LE(int64_t(m->width) * m->height, MAP_CELL_LIMIT);
    m = map_create(3, 2);
    EXPECT_EQ(m->cells[5].icon.get(), icon.get());
    MapHandle shared = m;
    MapCell* cells = map_make_unique(m);
    cells[1].value = 77;
    // The copied map holds icon handles of its own, so emptying one here must leave the shared
    // map's cell with its icon.
    cells[1].icon = IconHandle();
    EXPECT_NE(m.get(), shared.get());
    EXPECT_EQ(shared->cells[1].value, 0u);
    EXPECT_EQ(shared->cells[1].icon.get(), icon.get());
    MapHandle empty;
    MapCell* own = map_make_unique(empty);
    EXPECT_TRUE(own[0].icon.is_empty());
    EXPECT_EQ(empty->width, 1);
    // The pool is global and would carry the icon into later tests.
    icon_pool.clear();
}

} // namespace
} // namespace kuvix
