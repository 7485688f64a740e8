// The font cache: what a choice is made into, sharing by equal choices, the round robin over the
// slots without users, and fonts made while every slot is in use.
#include "graphics/fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <vector>

#include "foundation/memory.h"
#include "platform/host_fonts.h"

namespace kuvix {
namespace {

class Fonts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(memory_init()); }
    void TearDown() override {
        fonts_shutdown();
        host_fail_font_creations(0);
        EXPECT_EQ(host_fonts_alive(), 0) << "every font made is deleted at shutdown";
    }
    static FontChoice sized(int32_t height) {
        FontChoice c;
        c.height = height;
        return c;
    }
};

TEST_F(Fonts, AChoiceBecomesFaceWidthWeightAndAngle) {
    struct Case {
        FontChoice choice;
        const char* face;
        int32_t height, width, escapement, weight;
        platform::FontPitch pitch;
    } cases[] = {
        {{}, "Arial", 16, 6, 0, 400, platform::FontPitch::VARIABLE_SANS},
        {{.bold = true, .height = 20}, "Arial", 20, 8, 0, 700, platform::FontPitch::VARIABLE_SANS},
        {{.serif = true, .height = -30, .width_factor = -2},
         "Times New Roman",
         30,
         22,
         0,
         400,
         platform::FontPitch::VARIABLE_SERIF},
        {{.fixed = true, .italic = true, .height = 10},
         "Courier New",
         10,
         5,
         0,
         400,
         platform::FontPitch::FIXED},
        {{.fixed = true, .bold = true, .height = 100},
         "Courier New",
         100,
         52,
         0,
         700,
         platform::FontPitch::FIXED},
        {{.fixed = true, .serif = true, .height = 10, .width_factor = 0},
         "Impact",
         10,
         0,
         0,
         400,
         platform::FontPitch::FIXED},
        {{.angle = std::numbers::pi / 2}, "Arial", 16, 6, 900, 400, platform::FontPitch::VARIABLE_SANS},
        {{.angle = 5 * std::numbers::pi}, "Arial", 16, 6, 1800, 400, platform::FontPitch::VARIABLE_SANS},
        {{.angle = -std::numbers::pi / 2}, "Arial", 16, 6, 2700, 400, platform::FontPitch::VARIABLE_SANS},
    };
    for (const Case& c : cases) {
        void* font = font_acquire(c.choice);
        const platform::FontRequest* asked = host_font_request(font);
        ASSERT_NE(asked, nullptr) << c.face << " " << c.height;
        EXPECT_STREQ(asked->face, c.face);
        EXPECT_EQ(asked->height, c.height) << c.face;
        EXPECT_EQ(asked->width, c.width) << c.face << " " << c.height;
        EXPECT_EQ(asked->escapement, c.escapement) << c.face;
        EXPECT_EQ(asked->weight, c.weight) << c.face;
        EXPECT_EQ(asked->pitch, c.pitch) << c.face;
        EXPECT_EQ(asked->italic, c.choice.italic);
        font_release(font);
    }
}

TEST_F(Fonts, EqualChoicesShareOneFontAndDifferentOnesDoNot) {
    FontChoice a = sized(12);
    void* first = font_acquire(a);
    void* second = font_acquire(a);
    EXPECT_EQ(first, second);
    EXPECT_EQ(host_fonts_alive(), 1);
    FontChoice underlined = a;
    underlined.underline = true;
    void* other = font_acquire(underlined);
    EXPECT_NE(other, first);
    EXPECT_EQ(host_fonts_alive(), 2);
    // A released font stays cached for the next equal choice.
    font_release(first);
    font_release(second);
    EXPECT_EQ(font_acquire(a), first);
    EXPECT_EQ(host_fonts_alive(), 2);
}

TEST_F(Fonts, TheProgramsTextFontIsMatchedByNameToo) {
    FontChoice c;
    c.fixed = c.serif = true;
    void* impact = font_acquire(c);
    set_text_font_name(text_from_chars("Lucida"));
    void* lucida = font_acquire(c);
    EXPECT_NE(lucida, impact);
    EXPECT_STREQ(host_font_request(lucida)->face, "Lucida");
    set_text_font_name(text_from_chars("Impact"));
    EXPECT_EQ(font_acquire(c), impact);
}

TEST_F(Fonts, NewFontsTakeTheNextSlotWithoutUsersInTurn) {
    // Fill the 60 cached slots, each font still in use.
    std::vector<void*> held;
    for (int32_t h = 1; h <= 60; ++h) held.push_back(font_acquire(sized(h)));
    EXPECT_EQ(host_fonts_alive(), 60);
    // Free slots 10 and 30 (heights 7 and 27): the next two new fonts replace them in that order.
    font_release(held[26]);
    font_release(held[6]);
    void* a = font_acquire(sized(100));
    EXPECT_EQ(host_fonts_alive(), 60) << "the unused font in the reused slot is deleted";
    void* b = font_acquire(sized(101));
    EXPECT_EQ(host_fonts_alive(), 60);
    // Height 7 went first (the turn starts again at slot 4), so asking for it makes a new font.
    font_release(a);
    void* again = font_acquire(sized(7));
    EXPECT_EQ(host_fonts_alive(), 60) << "height 7 was replaced; the new one reuses a's slot";
    EXPECT_EQ(host_font_request(again)->height, 7);
    // Height 27 was replaced by b; 101 is still cached.
    EXPECT_EQ(font_acquire(sized(101)), b);
}

TEST_F(Fonts, WhenEverySlotIsInUseTheFontLivesOnlyAsLongAsItsUsers) {
    for (int32_t h = 1; h <= 60; ++h) font_acquire(sized(h));
    void* loose = font_acquire(sized(200));
    ASSERT_NE(host_font_request(loose), nullptr);
    EXPECT_EQ(host_fonts_alive(), 61);
    // Not cached: an equal choice makes another font.
    void* loose2 = font_acquire(sized(200));
    EXPECT_NE(loose2, loose);
    EXPECT_EQ(host_fonts_alive(), 62);
    font_release(loose);
    EXPECT_EQ(host_fonts_alive(), 61) << "deleted at its last release";
    font_release(loose2);
    EXPECT_EQ(host_fonts_alive(), 60);
    font_release(loose2); // a stale release of a deleted font changes nothing
    EXPECT_EQ(host_fonts_alive(), 60);
}

TEST_F(Fonts, CreationIsRetriedThenFallsBackToTheSystemFont) {
    host_fail_font_creations(1);
    void* retried = font_acquire(sized(12));
    EXPECT_NE(host_font_request(retried), nullptr) << "the plain retry succeeds";
    host_fail_font_creations(2);
    void* system = font_acquire(sized(13));
    EXPECT_EQ(system, platform::stock_font(0));
    font_release(system); // releasing the system font is harmless
    font_release(retried);
    EXPECT_EQ(host_fonts_alive(), 1);
}

} // namespace
} // namespace kuvix
