// Sprite files: a definition written and read back, the colour table translated on reading, pictures of
// other sizes fitted on writing, and files the reader refuses.
#include <cmath>
#include <vector>

#include "sprite_fixture.h"

namespace kuvix {
namespace {

// Two ways to get file bytes: written() runs the real writer, while file() lays the fields out by
// hand, so a test can make headers that the writer would not be asked for.
class SpriteFiles : public Sprites {
  protected:
    static Bytes written(const SpriteDefinitionHandle& d) {
        Bytes out;
        VectorSink sink{&out};
        sprite_write(sink.sink(), d);
        return out;
    }
    // The position is filled in on failure too, and tells how far the source was read.
    static bool read(const Bytes& bytes, SpriteDefinitionHandle* out, int64_t* position = nullptr) {
        MemorySource memory{bytes.data(), int64_t(bytes.size())};
        bool ok = sprite_read(memory.source(), out);
        if (position) *position = memory.at;
        return ok;
    }
    // A file of 1 x 1 pictures with the given header fields and colours, uncompressed.
    struct Head {
        // The defaults describe a valid file with one picture, so a test names only the fields it
        // is about.
        int32_t phases = 1, directions = 1, standing = 1, width = 1, height = 1, delay = 55, level = 7;
        double steps = 2;
        int32_t colors = 10, compression = 0;
    };
    // A length of -1 stands for the true number of data bytes. Another value goes into the file as
    // it is, to claim more or less data than follows; the field exists only with compression 1.
    static Bytes file(const Head& h, const Bytes& pixels, int64_t length = -1) {
        // The fields up to the colour table take 40 bytes: the magic at 0, the steps at 28, the
        // number of colours at 36 and the compression at 38.
        Bytes b = {'K', 'S', 'P', 'R'};
        put32(b, uint32_t(h.phases)), put32(b, uint32_t(h.directions)), put32(b, uint32_t(h.standing));
        put16(b, uint32_t(h.width)), put16(b, uint32_t(h.height));
        put32(b, uint32_t(h.delay)), put32(b, uint32_t(h.level));
        uint64_t steps;
        // Copies the bits of the double into an integer, which is then stored as two halves, the
        // low one first.
        std::memcpy(&steps, &h.steps, 8);
        put32(b, uint32_t(steps)), put32(b, uint32_t(steps >> 32));
        put16(b, uint32_t(h.colors)), put16(b, uint32_t(h.compression));
        for (int32_t i = 0; i < h.colors; ++i)
            put32(b, i == 3 ? 0x00FFFFFF : 0); // colour 3 white, others black
        if (h.compression == 1) put32(b, uint32_t(length >= 0 ? length : int64_t(pixels.size())));
        for (uint8_t p : pixels) b.push_back(p);
        return b;
    }
};

TEST_F(SpriteFiles, ADefinitionComesBackAsItWasWritten) {
    SpriteDefinitionHandle d = definition({.phases = 3,
                                           .directions = 2,
                                           .standing = 2,
                                           .delay = 165,
                                           .level = -4,
                                           .steps = 2.5,
                                           .width = 5,
                                           .height = 3,
                                           .color = 30});
    // Three phases in two directions make six pictures. This one gets pixels that differ, 0, 1 and
    // then 202 to 214, to show that the reserved indices and the ordinary ones both survive the
    // colour table.
    d->pictures[4] = picture_create(5, 3);
    for (int32_t k = 0; k < 15; ++k) d->pictures[4]->pixels[k] = uint8_t(k < 2 ? k : 200 + k); // 0, 1 kept
    Bytes bytes = written(d);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KSPR");
    EXPECT_EQ(load_u16(bytes.data() + 36), 224);
    EXPECT_EQ(load_u16(bytes.data() + 38), 1);
    SpriteDefinitionHandle back;
    int64_t end;
    ASSERT_TRUE(read(bytes, &back, &end));
    // The reader must stop exactly at the end of the file, with nothing left over and nothing read
    // beyond.
    EXPECT_EQ(end, int64_t(bytes.size()));
    EXPECT_EQ(back->phases, 3);
    EXPECT_EQ(back->directions, 2);
    EXPECT_EQ(back->standing, 2);
    EXPECT_EQ(back->delay, 165);
    EXPECT_EQ(back->level, -4);
    EXPECT_EQ(back->steps, 2.5);
    for (int32_t k = 0; k < 6; ++k) {
        ASSERT_EQ(back->pictures[k]->width, 5);
        ASSERT_EQ(back->pictures[k]->height, 3);
        EXPECT_EQ(pixels_of(back->pictures[k]), pixels_of(d->pictures[k])) << "picture " << k;
    }
}

TEST_F(SpriteFiles, PicturesOfOtherSizesAreCutOrFilledWithTransparency) {
    SpriteDefinitionHandle d = definition({.phases = 3, .width = 2, .height = 2, .color = 40});
    // Three pixels in one row, for a 2 x 2 file: the third is cut off and the missing second row
    // becomes 0.
    d->pictures[1] = picture_create(3, 1);
    std::memset(d->pictures[1]->pixels, 90, 3);
    // One column of three: the third row is cut off and the missing right column becomes 0, giving
    // 91, 0, 91, 0.
    d->pictures[2] = picture_create(1, 3);
    std::memset(d->pictures[2]->pixels, 91, 3);
    SpriteDefinitionHandle back;
    ASSERT_TRUE(read(written(d), &back));
    EXPECT_EQ(pixels_of(back->pictures[1]), (Bytes{90, 90, 0, 0}));
    EXPECT_EQ(pixels_of(back->pictures[2]), (Bytes{91, 0, 91, 0}));
}

TEST_F(SpriteFiles, TheColourTableIsTranslatedAndItsFirstEntryIsTransparent) {
    SpriteDefinitionHandle d;
    // Four phases of 1 x 1 take one byte each, so the pictures show how entries 0, 1, 3 and 9 are
    // translated. Entry 0 is black in the file's table and still has to come out transparent.
    ASSERT_TRUE(read(file({.phases = 4}, Bytes{0, 1, 3, 9}), &d));
    EXPECT_EQ(pixels_of(d->pictures[0]), Bytes{0});
    EXPECT_EQ(pixels_of(d->pictures[1]), Bytes{COLOR_BLACK}) << "with 10 colours entry 1 is a colour";
    EXPECT_EQ(pixels_of(d->pictures[2]), Bytes{COLOR_WHITE});
    EXPECT_EQ(d->level, 7);
    EXPECT_EQ(d->steps, 2);
    // The table gives entry 1 as black here too, but with 224 colours its index decides and not
    // its colour.
    ASSERT_TRUE(read(file({.colors = 224}, Bytes{1}), &d));
    EXPECT_EQ(pixels_of(d->pictures[0]), Bytes{COLOR_SHADOW}) << "with 224 colours entry 1 is the shadow";
}

TEST_F(SpriteFiles, BadFilesAreRefusedAndLeaveTheResultAlone) {
    // Several rows lie just past a limit: 2049 phases, or 1100 with 50 standing, which leaves 1050
    // moving. The huge one asks for 2048 x 1024 pictures of 32768 x 32768, or 2^51 pixels, from 16
    // bytes; a 32-bit product would not hold that number.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"no phases", file({.phases = 0}, {})},
        {"too many phases", file({.phases = 2049}, Bytes(2049))},
        {"no directions", file({.directions = 0}, {})},
        {"standing above the phases", file({.phases = 2, .standing = 3}, Bytes(2))},
        {"more than 1024 moving phases", file({.phases = 1100, .standing = 50}, Bytes(1100))},
        {"no width", file({.width = 0}, {})},
        {"a negative delay", file({.delay = -1}, Bytes(1))},
        {"steps beyond a million", file({.steps = 2e6}, Bytes(1))},
        {"steps not a number", file({.steps = NAN}, Bytes(1))},
        {"nine colours", file({.colors = 9}, Bytes(1))},
        {"compression 2", file({.compression = 2}, Bytes(1))},
        {"pixels missing", file({.phases = 2}, Bytes(1))},
        {"pictures beyond what the file holds",
         file({.phases = 2048, .directions = 1024, .width = 32768, .height = 32768}, Bytes(16))},
        {"coded data longer than the file", file({.compression = 1}, Bytes{0, 0}, 1000)},
        {"coded data that gives too few pixels", file({.phases = 4, .compression = 1}, Bytes{0, 0})},
    };
    for (const Case& c : cases) {
        // A new empty handle for each case, so that a result set in spite of the failure would
        // show.
        SpriteDefinitionHandle d;
        EXPECT_FALSE(read(c.bytes, &d)) << c.what;
        EXPECT_TRUE(d.is_empty()) << c.what;
    }
    // Starts from a file that is otherwise valid, so only the changed first byte can be the reason
    // for the refusal.
    Bytes bad = file({}, Bytes(1, 3));
    bad[0] = 'X';
    SpriteDefinitionHandle d;
    EXPECT_FALSE(read(bad, &d)) << "the magic";
    Bytes good = file({}, Bytes(1, 3));
    // Thirty bytes end inside the steps field, before the 40-byte header is complete.
    good.resize(30);
    EXPECT_FALSE(read(good, &d)) << "a short header";
}

} // namespace
} // namespace kuvix
