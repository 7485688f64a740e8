// The value sections: numbers, truth values and the records that point into the image, with defaults.
#include "loader_fixture.h"

namespace kuvix::test {
namespace {

// Tells a record that refers to the image from one with its own copy. The end is exclusive: the
// address just past the last byte counts as outside.
bool points_into(const void* p, const std::vector<uint8_t>& bytes) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= bytes.data() && b < bytes.data() + bytes.size();
}

// Copies the bytes because an item in the image need not start on a 4-byte boundary.
uint32_t word_at(const void* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// With nothing in the model, numbers and texts stay empty, but icons, maps and sprites still get
// default entries: one icon, one map of 15 x 10 cells that all share this icon, and two sprites.
TEST_F(LoaderTest, EmptySectionsGiveTheDefaults) {
    ASSERT_EQ(load(), LoadResult::OK);
    EXPECT_EQ(number_pool.count(), 0);
    EXPECT_EQ(text_pool.count(), 0);
    ASSERT_EQ(icon_pool.count(), 1);
    const IconRecord* icon = icon_pool.get(0).get();
    EXPECT_EQ(icon->kind, 3);
    EXPECT_FALSE(icon_pool.get(0).is_empty());
    // ASSERT ends the test at the first wrong pixel instead of reporting up to 1024 of them.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(icon->pixels[i], 0);
    ASSERT_EQ(map_pool.count(), 1);
    const MapRecord* map = map_pool.get(0).get();
    EXPECT_EQ(map->width, 15);
    EXPECT_EQ(map->height, 10);
    for (int c = 0; c < 150; ++c) {
        ASSERT_EQ(map->cells[c].icon.get(), icon);
        ASSERT_EQ(map->cells[c].value, 0u);
    }
    // One holder in the pool, one per cell.
    EXPECT_EQ(icon->count, 1 + 150);
    ASSERT_EQ(sprite_pool.count(), 2);
    for (int s = 0; s < 2; ++s) {
        const SpriteDefinition* d = sprite_pool.get(s).definition.get();
        EXPECT_EQ(d->phases, 1);
        EXPECT_EQ(d->directions, 1);
        EXPECT_EQ(d->delay, 55);
        EXPECT_EQ(d->level, 1000);
        EXPECT_EQ(d->steps, 8.0);
        EXPECT_TRUE(d->pictures[0].is_empty());
    }
}

TEST_F(LoaderTest, NumbersAndTruthValues) {
    model.reals = {1.5, -0.25, 1e300};
    // Any non-zero byte must load as 1, so 7 and 255 are there to show that the stored byte is not
    // passed through.
    model.bools = {0, 1, 7, 255};
    ASSERT_EQ(load(), LoadResult::OK);
    ASSERT_EQ(number_pool.count(), 3);
    EXPECT_EQ(number_pool.get(1), -0.25);
    EXPECT_EQ(number_pool.get(2), 1e300);
    ASSERT_EQ(bool_pool.count(), 4);
    EXPECT_EQ(bool_pool.get(0), 0);
    EXPECT_EQ(bool_pool.get(1), 1);
    EXPECT_EQ(bool_pool.get(2), 1);
    EXPECT_EQ(bool_pool.get(3), 1);
}

TEST_F(LoaderTest, IconsAndMapsReferToTheImage) {
    model.icons = {{1, 2, 3}, {4}};
    // A map is width, height and then an icon index and a value for each cell. The first map has
    // two cells, (1, 0x8000005) and (0, 9); the second names icon 99 although there are just two
    // icons.
    model.maps = {{2, 1, {1, 0x8000005, 0, 9}}, {1, 1, {99, 3}}};
    ASSERT_EQ(load(), LoadResult::OK);
    ASSERT_EQ(icon_pool.count(), 2);
    const IconRecord* icon1 = icon_pool.get(1).get();
    EXPECT_EQ(icon1->kind, 4);
    // The pixel pointer refers to the start of the stored item, whose size word comes first. Icon
    // 1 holds the single byte 4, so the word reads 1 and the byte itself sits at offset 4.
    EXPECT_TRUE(points_into(icon1->pixels, bytes));
    EXPECT_EQ(word_at(icon1->pixels), 1u); // the size word of the item
    EXPECT_EQ(icon1->pixels[4], 4);
    // Checked with "at least" because holders, such as the map cell below, add to the count on top
    // of the permanent mark.
    EXPECT_GE(icon1->count, RECORD_PERMANENT);

    ASSERT_EQ(map_pool.count(), 2);
    const MapRecord* map = map_pool.get(0).get();
    EXPECT_EQ(map->width, 2);
    EXPECT_EQ(map->height, 1);
    // Cells hold the very records of the icon pool, so the pointers are compared and not the
    // pixels.
    EXPECT_EQ(map->cells[0].icon.get(), icon1);
    EXPECT_EQ(map->cells[0].value, 0x8000005u);
    EXPECT_EQ(map->cells[1].icon.get(), icon_pool.get(0).get());
    EXPECT_EQ(map->cells[1].value, 9u);
    // An icon index past the icons gives the empty icon.
    EXPECT_TRUE(map_pool.get(1)->cells[0].icon.is_empty());
    EXPECT_EQ(map_pool.get(1)->cells[0].value, 3u);
}

TEST_F(LoaderTest, MapWithAZeroDimensionHasOneCellThatWay) {
    // The width 0 becomes 1 while the height stays 3, giving 1 x 3 = 3 cells.
    model.maps = {{0, 3, {}}};
    ASSERT_EQ(load(), LoadResult::OK);
    const MapRecord* map = map_pool.get(0).get();
    EXPECT_EQ(map->width, 1);
    EXPECT_EQ(map->height, 3);
    // The last of the three cells has no stored data and refers to icon 0, here the default icon
    // because the model has none.
    EXPECT_EQ(map->cells[2].icon.get(), icon_pool.get(0).get());
}

TEST_F(LoaderTest, PicturesKeepTheirSizeAndPointAtTheirItem) {
    // The first picture has two data bytes, which the size word below repeats; the second has none
    // and a size outside the range at both ends.
    model.pictures = {{64, 48, {9, 9}}, {0, 70000, {}}};
    ASSERT_EQ(load(), LoadResult::OK);
    ASSERT_EQ(picture_pool.count(), 2);
    const PictureRecord* p = picture_pool.get(0).get();
    EXPECT_EQ(p->kind, 4);
    EXPECT_EQ(p->width, 64);
    EXPECT_EQ(p->height, 48);
    EXPECT_EQ(p->texture_slot, -1);
    EXPECT_EQ(word_at(p->pixels), 2u);
    EXPECT_TRUE(points_into(p->pixels, bytes));
    // Sizes are brought into 1 .. 32768.
    EXPECT_EQ(picture_pool.get(1)->width, 1);
    EXPECT_EQ(picture_pool.get(1)->height, 32768);
}

TEST_F(LoaderTest, OneSpriteGetsASecondDefaultSprite) {
    SpriteItem sprite;
    sprite.phases = 2;
    sprite.directions = 3;
    sprite.standing = 5; // more than the phases: lowered
    sprite.width = 40;
    sprite.height = 20;
    sprite.delay = 110;
    sprite.level = -3;
    sprite.steps = 4.5;
    // Two phases times three directions need six pictures. Picture k holds the byte k twice, so
    // its content tells its place in the order.
    for (uint8_t k = 0; k < 6; ++k) sprite.pictures.push_back({k, k});
    model.sprites = {sprite};
    ASSERT_EQ(load(), LoadResult::OK);
    ASSERT_EQ(sprite_pool.count(), 2);
    const SpriteDefinition* d = sprite_pool.get(0).definition.get();
    EXPECT_EQ(d->phases, 2);
    EXPECT_EQ(d->directions, 3);
    EXPECT_EQ(d->standing, 2);
    EXPECT_EQ(d->delay, 110);
    EXPECT_EQ(d->level, -3);
    EXPECT_EQ(d->steps, 4.5);
    // Each picture takes the width and height of the sprite item, and its first data byte follows
    // the size word at offset 4.
    for (int k = 0; k < 6; ++k) {
        const PictureRecord* p = d->pictures[k].get();
        EXPECT_EQ(p->kind, 4);
        EXPECT_EQ(p->width, 40);
        EXPECT_EQ(p->height, 20);
        EXPECT_EQ(word_at(p->pixels), 2u);
        EXPECT_EQ(p->pixels[4], k) << "pictures in stored order";
    }
    // The pool holds at least two sprites in these tests: one stored sprite is followed by a
    // default one with a single picture place and level 1000.
    const SpriteDefinition* extra = sprite_pool.get(1).definition.get();
    EXPECT_EQ(extra->phases * extra->directions, 1);
    EXPECT_EQ(extra->level, 1000);
}

// Three sounds cover the cases of header_length: plain samples without a format block, a block
// whose length comes from its extra size, and a block limited by the data.
TEST_F(LoaderTest, SoundsTakeTheirFormatBlockLength) {
    SoundItem pcm;
    pcm.data = {128, 129, 130};
    SoundItem coded;
    coded.format_tag = 85;
    coded.rate = 44100;
    coded.channels = 2;
    coded.bits = 0;
    coded.data.assign(40, 0);
    coded.data[16] = 12; // extra size: a 30-byte format block
    SoundItem cut;
    cut.format_tag = 2;
    cut.data.assign(20, 0);
    // The block would be 18 + 200 = 218 bytes, but there are only 20.
    cut.data[16] = 200; // longer than the data: cut to it
    model.sounds = {pcm, coded, cut};
    model.music = {{'M', 'T', 'h', 'd'}};
    ASSERT_EQ(load(), LoadResult::OK);
    ASSERT_EQ(sound_pool.count(), 3);
    const SoundRecord* s0 = sound_pool.get(0).get();
    // Plain samples have format 1 and no block in front, so size is the count of the three stored
    // bytes and data[1] is the second sample.
    EXPECT_EQ(s0->size, 3);
    EXPECT_EQ(s0->format, 1);
    EXPECT_EQ(s0->header_length, 0);
    EXPECT_EQ(s0->data[1], 129);
    const SoundRecord* s1 = sound_pool.get(1).get();
    EXPECT_EQ(s1->rate, 44100);
    EXPECT_EQ(s1->channels, 2);
    EXPECT_EQ(s1->format, 85);
    // The extra size is a field at offset 16 that ends at byte 18, so the block is 18 + 12 = 30
    // bytes long.
    EXPECT_EQ(s1->header_length, 30);
    EXPECT_EQ(sound_pool.get(2)->header_length, 20);
    ASSERT_EQ(music_pool.count(), 1);
    EXPECT_EQ(music_pool.get(0)->size, 4);
    EXPECT_EQ(std::memcmp(music_pool.get(0)->data, "MThd", 4), 0);
    // Like the icons, music records start out permanent, and holders are counted on top.
    EXPECT_GE(music_pool.get(0)->count, RECORD_PERMANENT);
}

} // namespace
} // namespace kuvix::test
