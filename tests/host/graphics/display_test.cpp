// The display: dirty cells recomposed from the back buffer, map 0's icons and the queued sprites with
// their status bars; the zoom chosen for a client area; and what reaches the window's client pixels at
// 1:1, twice, half and a fractional zoom with borders.
#include <vector>

#include "executor/main_window.h"
#include "executor/subsystem.h"
#include "graphics/palette.h"
#include "graphics/playfield_view.h"
#include "graphics/tables.h"
#include "platform/host_bitmap_output.h"
#include "platform/host_window.h"
#include "sprite_fixture.h"

namespace kuvix {
namespace {

// Palette indices chosen to differ from one another, so a single frame pixel tells which layer it
// came from: BOX is the back buffer, PLAIN and MIXED are icons, the other two are sprites.
constexpr uint8_t BOX = 50, PLAIN = 120, MIXED = 130, SPRITE_A = 100, SPRITE_B = 160;

class Display : public Sprites {
  protected:
    // y counts upward, so y = 0 is the bottom row. The row offset is computed in 64 bits before x
    // is added.
    static uint8_t frame(int32_t x, int32_t y) {
        return g_playfield.frame[int64_t(y) * g_playfield.width + x];
    }
    // Both corners are included. The flagging matters as much as the pixels, since composing skips
    // cells that are not dirty.
    static void fill_back(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t index) {
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x) g_playfield.back[int64_t(y) * g_playfield.width + x] = index;
        mark_dirty_rect(x1, y1, x2, y2);
    }
    // An icon of one index, or index 0 with its left half of another.
    static IconHandle icon_of(uint8_t index, uint8_t left_half = 0) {
        IconHandle icon = icon_create();
        // k % 32 is the column, so columns 0..15 take left_half and 16..31 take index. A solid
        // icon therefore needs the index twice, as in icon_of(PLAIN, PLAIN); with one argument the
        // left half stays 0, which is transparent.
        for (int32_t k = 0; k < ICON_PIXEL_COUNT; ++k) icon->pixels[k] = k % 32 < 16 ? left_half : index;
        return icon;
    }
    // This flags no cell dirty. The tests call it before their first composition, while the cells
    // still await one.
    static void set_cell(int32_t c, int32_t r, const IconHandle& icon) {
        map_make_unique(map_pool[0])[int64_t(r) * map_pool[0]->width + c].icon = icon;
    }
    // Composing uses up the pending dirty flags, and the blit rectangle is then emptied (x1 > x2).
    // What a test finds in it later comes from its own changes alone.
    static void clean() {
        compose_playfield();
        g_blit_rect = {0, 0, -1, -1};
    }
};

TEST_F(Display, IconsCoverTheBackgroundAndSpritesAreDrawnByLevel) {
    IconHandle clear = icon_of(0);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c) set_cell(c, r, clear);
    set_cell(1, 0, icon_of(PLAIN, PLAIN));
    set_cell(2, 0, icon_of(0, MIXED)); // opaque on the left, transparent on the right
    fill_back(0, 0, 127, 31, BOX);
    int32_t under_plain = add_sprite({.level = -1, .steps = 0, .color = SPRITE_A});
    sprite_set_position(under_plain, 1, 0);
    int32_t under_mixed = add_sprite({.level = -1, .steps = 0, .color = SPRITE_A});
    sprite_set_position(under_mixed, 2, 0);
    int32_t over = add_sprite({.level = 0, .steps = 0, .width = 8, .height = 8, .color = SPRITE_B});
    sprite_set_position(over, 1.5, 0.5);
    compose_playfield();

    EXPECT_EQ(frame(5, 5), BOX) << "a clear icon shows the back buffer";
    EXPECT_EQ(frame(40, 5), PLAIN) << "a plain icon hides a sprite of level -1";
    EXPECT_EQ(frame(70, 5), MIXED) << "the opaque half of an icon hides it too";
    EXPECT_EQ(frame(90, 5), SPRITE_A) << "its transparent half shows it";
    EXPECT_EQ(frame(50, 18), SPRITE_B) << "level 0 covers the icons";
    EXPECT_EQ(frame(5, 40), COLOR_BLACK) << "the rest of the back buffer";
    EXPECT_FALSE(g_playfield.dirty[0]);
    EXPECT_EQ(g_draw_queue.count, 0);
    EXPECT_EQ(g_blit_rect.x1, 0);
    EXPECT_EQ(g_blit_rect.y2, g_playfield.height - 1);
}

// The first sprite covers x 32..63, y 16..47 and the second x 40..71, y 8..39. Pixel (45, 25) lies
// in both and shows the one with the smaller y; (33, 40) lies in the first alone.
TEST_F(Display, OfTwoSpritesOfOneLevelTheLowerIsOnTop) {
    int32_t high = add_sprite({.level = 3, .steps = 0, .color = SPRITE_A});
    int32_t low = add_sprite({.level = 3, .steps = 0, .color = SPRITE_B});
    sprite_set_position(high, 1, 0.5);
    sprite_set_position(low, 1.25, 0.25);
    compose_playfield();
    EXPECT_EQ(frame(45, 25), SPRITE_B);
    EXPECT_EQ(frame(33, 40), SPRITE_A);
}

TEST_F(Display, ShadowPixelsDarkenAndTransparentOnesLeaveWhatIsBelow) {
    fill_back(0, 0, 31, 31, BOX);
    int32_t s = add_sprite({.steps = 0, .color = SPRITE_A});
    // The picture's first pixels are changed in place. Pixel 0 of a picture lands on the sprite's
    // lower left corner, so the three probes along row 0 read a shadow, a transparent and a plain
    // pixel.
    PictureHandle p = sprite(s).definition->pictures[0];
    p->pixels[0] = COLOR_SHADOW;
    p->pixels[1] = COLOR_TRANSPARENT;
    compose_playfield();
    EXPECT_EQ(frame(0, 0), g_palette.shadow[BOX]);
    EXPECT_EQ(frame(1, 0), BOX);
    EXPECT_EQ(frame(2, 0), SPRITE_A);
}

TEST_F(Display, TheStatusBarShowsTheValueInItsColour) {
    struct Case {
        double status;
        int32_t filled;
        uint8_t color;
    } cases[] = {{0.3, 10, 56}, {0.75, 24, 80}, {0.5, 16, 80}, {0.1, 3, 2}, {-0.5, 0, 2}, {1.5, 32, 80}};
    int32_t s = add_sprite({.steps = 0, .color = SPRITE_A});
    for (const Case& c : cases) {
        // Nothing is flagged by hand here, so setting the status must itself cause the sprite's
        // cell to be recomposed.
        sprite_set_status(s, c.status);
        compose_playfield();
        for (int32_t x = 0; x < 32; ++x) {
            EXPECT_EQ(frame(x, 0), COLOR_WHITE) << c.status << " bottom row, " << x;
            for (int32_t y = 29; y < 32; ++y)
                EXPECT_EQ(frame(x, y), x < c.filled ? c.color : COLOR_BLACK)
                    << c.status << " at " << x << ", " << y;
        }
        // Below the three rows of the bar, a white outline one pixel wide runs down both sides and
        // along row 0, with the sprite visible inside it.
        for (int32_t y = 1; y <= 28; ++y) {
            EXPECT_EQ(frame(0, y), COLOR_WHITE);
            EXPECT_EQ(frame(31, y), COLOR_WHITE);
            EXPECT_EQ(frame(15, y), SPRITE_A);
        }
    }
    // Exactly -1 means no bar. Other negative values, such as the -0.5 above, still draw an empty
    // one.
    sprite_set_status(s, -1);
    compose_playfield();
    EXPECT_EQ(frame(0, 0), SPRITE_A) << "a status of -1 hides the bar";
    EXPECT_EQ(frame(10, 31), SPRITE_A);
}

TEST_F(Display, AnEmptySpriteWindowHidesSpritesButNotIcons) {
    set_cell(0, 0, icon_of(PLAIN, PLAIN));
    int32_t s = add_sprite({.steps = 0, .color = SPRITE_A});
    sprite_set_position(s, 1, 0);
    // The window's far corner is excluded, so 40 to 40 holds no column at all. Assigning it flags
    // nothing, which is why all cells are marked dirty after each change.
    g_sprite_window = {40, 0, 40, 100};
    mark_all_dirty();
    compose_playfield();
    EXPECT_EQ(frame(5, 5), PLAIN);
    EXPECT_EQ(frame(45, 5), COLOR_BLACK);
    g_sprite_window = {40, 0, 48, 8}; // a window of 8 x 8 pixels
    mark_all_dirty();
    compose_playfield();
    EXPECT_EQ(frame(40, 0), SPRITE_A);
    EXPECT_EQ(frame(47, 7), SPRITE_A);
    EXPECT_EQ(frame(48, 7), COLOR_BLACK);
    EXPECT_EQ(frame(40, 8), COLOR_BLACK);
}

TEST_F(Display, OnlyDirtyCellsAreRecomposed) {
    clean();
    g_playfield.back[0] = BOX; // not flagged
    compose_playfield();
    EXPECT_EQ(frame(0, 0), COLOR_BLACK);
    EXPECT_GT(g_blit_rect.x1, g_blit_rect.x2) << "nothing changed";
    // One flagged pixel recomposes its whole cell, so the blit rectangle grows to 0..31 both ways.
    mark_dirty_rect(0, 0, 0, 0);
    compose_playfield();
    EXPECT_EQ(frame(0, 0), BOX);
    EXPECT_EQ(g_blit_rect.x2, 31);
    EXPECT_EQ(g_blit_rect.y2, 31);
}

TEST_F(Display, ASpriteBelowTheIconsStaysHiddenWhileItMoves) {
    IconHandle plain = icon_of(PLAIN, PLAIN);
    set_cell(0, 0, plain);
    set_cell(1, 0, plain);
    int32_t s = add_sprite({.level = -1, .steps = 4, .color = SPRITE_A});
    clean();
    sprite_set_position(s, 1, 0);
    // Composing after each tick checks the positions in between too, where a half-moved sprite
    // could show through the icons for one frame.
    for (int32_t tick = 0; tick < 5; ++tick) {
        sprite_tick();
        compose_playfield();
        for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(frame(x, 10), PLAIN) << "tick " << tick << ", x " << x;
    }
    // A shadow sprite that moves darkens its new place once and leaves its old one.
    int32_t shadow = add_sprite({.level = 5, .steps = 4, .color = COLOR_SHADOW});
    fill_back(64, 32, 127, 63, BOX);
    sprite_set_position(shadow, 2, 1);
    // The sprite settles at pixel (64, 32) first, so the move tested below starts from a clean
    // frame.
    ticks_until_stopped(shadow);
    clean();
    sprite_set_position(shadow, 2.25, 1);
    while (sprite(shadow).moving) sprite_tick(), compose_playfield();
    // A shadow laid over a pixel that was already darkened would give the shadow of a shadow. The
    // single lookup expected here holds only if each step starts again from the back buffer. The
    // sprite ends at x 72..103, so 100 is newly covered and 70 is left behind.
    EXPECT_EQ(frame(100, 40), g_palette.shadow[BOX]);
    EXPECT_EQ(frame(70, 40), BOX) << "its old place shows the background again";
}

// The scale counts 32nds and the tighter side decides: 230 x 150 allows 15.3 across and 15 down,
// so 15, giving 225 x 150 with 2 pixels at the left. A client only 4 pixels short of 1:1 still
// gets 32 and negative offsets. With the full flag, 68 drops to 64, a whole multiple. The scale
// stays at least 1, even for an empty client.
TEST_F(Display, TheZoomIsTheLargest32ndThatFits) {
    struct Case {
        int32_t cw, ch;
        bool full;
        int32_t scale, width, height, left, top;
    } cases[] = {
        {480, 320, false, 32, 480, 320, 0, 0},   {476, 316, false, 32, 480, 320, -2, -2},
        {960, 640, false, 64, 960, 640, 0, 0},   {1000, 640, false, 64, 960, 640, 20, 0},
        {240, 160, false, 16, 240, 160, 0, 0},   {230, 150, false, 15, 225, 150, 2, 0},
        {1024, 768, true, 64, 960, 640, 32, 64}, {1024, 768, false, 68, 1020, 680, 2, 44},
        {0, 0, false, 1, 15, 10, -7, -5},
    };
    for (const Case& c : cases) {
        Zoom z = zoom_for(c.cw, c.ch, 480, 320, c.full);
        EXPECT_EQ(z.scale, c.scale) << c.cw << " x " << c.ch;
        EXPECT_EQ(z.width, c.width) << c.cw << " x " << c.ch;
        EXPECT_EQ(z.height, c.height) << c.cw << " x " << c.ch;
        EXPECT_EQ(z.left, c.left) << c.cw << " x " << c.ch;
        EXPECT_EQ(z.top, c.top) << c.cw << " x " << c.ch;
    }
}

class Window : public Display {
  protected:
    void SetUp() override {
        Display::SetUp();
        // A map of 15 x 10 cells makes a frame of 480 x 320. The buffers must be resized after the
        // map is replaced, as their size follows from it.
        map_pool[0] = map_create(15, 10);
        playfield_resize();
        platform::register_window_class(
            "KuvixTest", [](WindowHandle, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
        g_main_window.window_color = BORDER_COLOR;
    }
    void TearDown() override {
        // The handle is cleared before the host drops its windows, so the global does not outlast
        // the window it names.
        g_main_window.handle = nullptr;
        host_reset_windows();
        Display::TearDown();
    }
    // SetUp opens no window, so each test picks its client size here before its first refresh.
    void open(int32_t width, int32_t height) {
        g_main_window.handle = platform::create_window(0, "KuvixTest", "", 0, {0, 0, width, height}, nullptr);
        host_reset_client(width, height);
    }
    // A back buffer of four coloured cells and a sprite, as pixels of the frame buffer.
    static void scene() {
        fill_back(0, 0, 31, 31, 20);
        fill_back(32, 0, 63, 31, 26);
        fill_back(0, 32, 31, 63, 140);
        fill_back(32, 32, 63, 63, 212);
        int32_t s = add_sprite({.steps = 0, .width = 16, .height = 16, .color = 80});
        // Cell (5, 7) is pixel (160, 224), so the sprite covers x 160..175 and y 224..239.
        sprite_set_position(s, 5, 7);
    }
    // Red goes in the high byte, the layout host_client_pixel returns. The window's border colour
    // has blue there instead, hence the two border constants below.
    static uint32_t rgb(uint8_t index) {
        const PaletteEntry& e = g_palette.header.colors[index];
        return (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue;
    }
    // Every client pixel of the display at (left, top) of width x height is colour(i, j) of its display
    // pixel (i, j), j counted upward.
    template <class Colour>
    static void expect_shows(int32_t left, int32_t top, int32_t width, int32_t height, Colour colour) {
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i)
                ASSERT_EQ(host_client_pixel(left + i, top + height - 1 - j), colour(i, j)) << i << ", " << j;
    }
    static constexpr uint32_t BORDER_COLOR = 0x00332211; // blue 0x33, green 0x22, red 0x11
    static constexpr uint32_t BORDER_RGB = 0x112233;
};

TEST_F(Window, AtZoomOneEachPixelIsItsPaletteColourWithTheRowsTurned) {
    scene();
    open(480, 320);
    display_refresh();
    expect_shows(0, 0, 480, 320, [](int32_t x, int32_t y) { return rgb(frame(x, y)); });
    EXPECT_EQ(host_client_pixel(10, 319 - 10), rgb(20));
    EXPECT_EQ(host_client_pixel(165, 319 - 230), rgb(80));
    EXPECT_EQ(g_playfield_view.zoom, 1.0);

    // Afterwards only the changed rectangle goes to the window.
    int64_t before = host_bitmap_pixels_drawn();
    fill_back(100, 100, 100, 100, 56);
    display_refresh();
    // One changed pixel costs its whole 32 x 32 cell, 1024 pixels, and not the 153600 of the full
    // frame.
    EXPECT_EQ(host_bitmap_pixels_drawn() - before, 32 * 32);
    EXPECT_EQ(host_client_pixel(100, 219), rgb(56));
}

TEST_F(Window, TwiceAsLargeRepeatsEachPixel) {
    scene();
    open(960, 640);
    display_refresh();
    expect_shows(0, 0, 960, 640, [](int32_t x, int32_t y) { return rgb(frame(x / 2, y / 2)); });
    EXPECT_EQ(g_playfield_view.zoom, 2.0);
    EXPECT_EQ(g_playfield_view.width, 960);
}

TEST_F(Window, HalfAveragesEachSquareOfFour) {
    scene();
    // Both coordinates are even, so the white pixel shares its square with (65, 0), (64, 1) and
    // (65, 1). That square appears at display pixel (32, 0), which is client row 159.
    fill_back(64, 0, 64, 0, 212); // one white pixel among three black ones
    open(240, 160);
    display_refresh();
    auto average = [](int32_t x, int32_t y) {
        uint32_t sum[3] = {};
        for (int32_t k = 0; k < 4; ++k) {
            const PaletteEntry& e = g_palette.header.colors[frame(2 * x + k % 2, 2 * y + k / 2)];
            sum[0] += e.red, sum[1] += e.green, sum[2] += e.blue;
        }
        // Each channel is summed over the four pixels and divided once, rounding down; averaging
        // palette indices would give unrelated colours.
        return ((sum[0] / 4) << 16) | ((sum[1] / 4) << 8) | (sum[2] / 4);
    };
    expect_shows(0, 0, 240, 160, average);
    const PaletteEntry& w = g_palette.header.colors[212];
    const PaletteEntry& b = g_palette.header.colors[223];
    uint32_t mixed = (uint32_t((w.red + 3 * b.red) / 4) << 16) |
                     (uint32_t((w.green + 3 * b.green) / 4) << 8) | uint32_t((w.blue + 3 * b.blue) / 4);
    EXPECT_EQ(host_client_pixel(32, 159), mixed);
}

TEST_F(Window, AFractionalZoomIsCentredBetweenBorders) {
    scene();
    open(230, 150); // zoom 15/32: 225 x 150 at x 2
    display_refresh();
    // The 5 spare columns split into 2 at the left and 3 at the right, 227..229. The height fits
    // exactly, so there is no border above or below.
    for (int32_t y = 0; y < 150; ++y) {
        EXPECT_EQ(host_client_pixel(0, y), BORDER_RGB);
        EXPECT_EQ(host_client_pixel(1, y), BORDER_RGB);
        EXPECT_EQ(host_client_pixel(227, y), BORDER_RGB);
        EXPECT_EQ(host_client_pixel(229, y), BORDER_RGB);
    }
    expect_shows(2, 0, 225, 150, [](int32_t i, int32_t j) { return rgb(frame(i * 32 / 15, j * 32 / 15)); });
    // A change redraws the display pixels that show it.
    fill_back(300, 200, 301, 201, 56);
    display_refresh();
    // Display pixel 141 shows frame column 141 * 32 / 15 = 300, and row 94 shows 200, both rounded
    // down. Column 142 shows 302, so frame column 301 does not appear at this zoom.
    EXPECT_EQ(host_client_pixel(2 + 141, 149 - 94), rgb(56)); // frame pixel (300, 200)
    EXPECT_EQ(g_playfield_view.left, 2);
    EXPECT_EQ(g_playfield_view.zoom, 15.0 / 32);
}

TEST_F(Window, APaintRequestShowsEverythingAgainWithItsBorders) {
    static const Subsystem* const rows[] = {&GRAPHICS_SUBSYSTEM};
    install_subsystems(rows);
    scene();
    open(230, 150);
    display_refresh();
    // No cell is dirty at this point, so a refresh limited to changes would leave the client
    // blank. The paint request has to redraw the whole picture and its borders.
    host_reset_client(230, 150); // the window system lost what was shown
    // Starting from -1 shows that the handler itself stored the 0.
    intptr_t result = -1;
    ASSERT_TRUE(display_window_message({g_main_window.handle, MSG_PAINT, 0, 0}, &result));
    EXPECT_EQ(result, 0);
    for (int32_t y = 0; y < 150; ++y) EXPECT_EQ(host_client_pixel(0, y), BORDER_RGB) << y;
    expect_shows(2, 0, 225, 150, [](int32_t i, int32_t j) { return rgb(frame(i * 32 / 15, j * 32 / 15)); });
    // Paint requests of other windows are not the display's.
    EXPECT_FALSE(display_window_message({nullptr, MSG_PAINT, 0, 0}, &result));
    // The subsystem list outlives the test, so it is emptied again for the tests that follow.
    install_subsystems({});
}

} // namespace
} // namespace kuvix
