// The drawing primitives' exact pixels on small canvases, the cells they flag dirty, and where a
// printed picture goes on the page.
#include "graphics/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/memory.h"
#include "graphics/palette.h"
#include "graphics/playfield.h"

namespace kuvix {
namespace {

constexpr uint8_t INK = 50, PAPER = 9;

using Pixels = std::set<std::pair<int, int>>;

// A canvas of PAPER with the playfield's dirty flags over it (cells of 32 pixels).
struct Board {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> dirty;
    Canvas canvas;
    Board(int32_t w, int32_t h)
        : pixels(size_t(w) * h, PAPER), dirty(size_t((w + 31) / 32) * ((h + 31) / 32)) {
        canvas = {pixels.data(), w, h};
        g_playfield.dirty = dirty.data();
        g_playfield.columns = (w + 31) / 32, g_playfield.rows = (h + 31) / 32;
        g_playfield.width = w, g_playfield.height = h;
    }
    ~Board() { g_playfield = Playfield(); }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * canvas.width + x]; }
    // Every pixel that is not PAPER.
    Pixels ink() const {
        Pixels s;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x)
                if (at(x, y) != PAPER) s.insert({x, y});
        return s;
    }
    std::vector<int> dirty_cells() const {
        std::vector<int> cells;
        for (size_t i = 0; i < dirty.size(); ++i)
            if (dirty[i]) cells.push_back(int(i));
        return cells;
    }
};

// Pixels drawn as text: rows top first, '#' for ink, with the bottom row at y = base.
Pixels art(std::initializer_list<const char*> rows, int x0 = 0, int base = 0) {
    Pixels s;
    int y = base + int(rows.size()) - 1;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x)
            if (row[x] == '#') s.insert({x0 + x, y});
        --y;
    }
    return s;
}

TEST(Pens, SmallPensHaveTheirShapesAndLargeOnesAreDiscs) {
    struct Case {
        int32_t width;
        Pixels expected; // centre at (5, 5)
    } cases[] = {
        {0, {}},
        {1, art({"#"}, 5, 5)},
        {2, art({"##", "##"}, 5, 5)},
        {4, art({".##.", "####", "####", ".##."}, 4, 4)},
        {7, art({"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}, 2, 2)},
        // Even widths reach one pixel further right and up than left and down.
        {10, art({"....#.....", ".#######..", "#########.", "#########.", "#########.", "##########",
                  "#########.", "#########.", "#########.", ".#######.."},
                 1, 1)},
    };
    for (const Case& c : cases) {
        Board b(12, 12);
        plot_pen(b.canvas, 5, 5, c.width, INK);
        EXPECT_EQ(b.ink(), c.expected) << "width " << c.width;
    }
}

TEST(Pens, PensAreClippedAndWidthsBounded) {
    Board b(4, 4);
    plot_pen(b.canvas, 0, 0, 3, INK);
    EXPECT_EQ(b.ink(), art({"##", "##"}));
    plot_pen(b.canvas, -1000, 2, 9, INK);
    plot_pen(b.canvas, int64_t(1) << 40, 2, 20000, INK);
    EXPECT_EQ(b.ink().size(), 4u) << "pens wholly outside write nothing";
    EXPECT_EQ(pen_width_of(1e12), PEN_WIDTH_LIMIT);
    EXPECT_EQ(pen_width_of(-3), 0);
    EXPECT_EQ(pen_width_of(2.5), 2) << "rounded to even";
    EXPECT_EQ(pen_width_of(NAN), 0);
}

TEST(Lines, OnePixelLinesAndTheirEnds) {
    struct Case {
        int64_t x1, y1, x2, y2;
        Pixels expected;
    } cases[] = {
        // The band covers columns 0..9, the end stamps add column 10: 11 pixels.
        {0, 0, 10, 0, art({"###########"})},
        {0, 0, 4, 2, art({"...##", ".##..", "#...."})},
        {4, 2, 0, 0, art({"...##", ".##..", "#...."})},
        {0, 0, 4, 4, art({"....#", "...#.", "..#..", ".#...", "#...."})},
        {0, 4, 2, 0, art({"#..", ".#.", ".#.", "..#", "..#"})},
        // No length: the end point alone.
        {3, 3, 3, 3, art({"#"}, 3, 3)},
    };
    for (const Case& c : cases) {
        Board b(12, 6);
        draw_line(b.canvas, c.x1, c.y1, c.x2, c.y2, 1, INK);
        EXPECT_EQ(b.ink(), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(Lines, ThickLinesAreBandsCappedByThePen) {
    Board b(14, 10);
    draw_line(b.canvas, 1, 5, 10, 5, 3, INK);
    // Three rows (offsets -1, 0, 1) over columns 1..10, the 3 x 3 pen at both ends.
    EXPECT_EQ(b.ink(), art({"############", "############", "############"}, 0, 4));
    Board zero(8, 8);
    draw_line(zero.canvas, 4, 4, 4, 4, 3, INK);
    EXPECT_EQ(zero.ink(), art({"###", "###", "###"}, 3, 3)) << "a zero-length thick line is its end's pen";
    Board none(8, 8);
    draw_line(none.canvas, 0, 0, 5, 5, 0, INK);
    EXPECT_TRUE(none.ink().empty());
}

TEST(Lines, LinesFromFarAwayAreClippedAndFinish) {
    Board b(8, 8);
    draw_line(b.canvas, -(int64_t(1) << 40), 3, int64_t(1) << 40, 3, 1, INK);
    EXPECT_EQ(b.ink(), art({"########"}, 0, 3));
    Board v(8, 8);
    draw_line(v.canvas, 2, int64_t(1) << 40, 2, -(int64_t(1) << 40), 1, INK);
    EXPECT_EQ(v.ink(), art({"#", "#", "#", "#", "#", "#", "#", "#"}, 2, 0));
}

TEST(Boxes, OutlinesAndFills) {
    Board b(8, 6);
    draw_box(b.canvas, 5, 4, 1, 1, 1, INK);
    EXPECT_EQ(b.ink(), art({"#####", "#...#", "#...#", "#####"}, 1, 1));

    struct Case {
        int64_t x1, y1, x2, y2;
        Pixels expected;
    } fills[] = {
        {1, 1, 3, 3, art({"##", "##"}, 1, 1)}, // the far corner excluded
        {3, 3, 1, 1, art({"##", "##"}, 1, 1)},
        {-5, 4, 2, 100, art({"##", "##"}, 0, 4)},
        {2, 2, 2, 5, {}},
        {20, 0, 30, 5, {}},
    };
    for (const Case& c : fills) {
        Board f(8, 6);
        box_fill(f.canvas, c.x1, c.y1, c.x2, c.y2, INK);
        EXPECT_EQ(f.ink(), c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
    Board whole(40, 40);
    box_fill(whole.canvas, 0, 0, 2000000 * 32, 2000000 * 32, INK);
    EXPECT_EQ(whole.ink().size(), 1600u) << "the default corners fill the whole playfield";
    EXPECT_EQ(whole.dirty_cells(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(Fills, TheRegionOfTheStartColourIsRepaintedFourWays) {
    Board b(6, 4);
    // A wall of colour 7 splitting the board, with a diagonal-only gap at (3, 1)-(2, 0).
    for (auto [x, y] : {std::pair{3, 3}, {3, 2}, {2, 1}, {3, 0}}) b.pixels[size_t(y) * 6 + x] = 7;
    flood_fill(b.canvas, 0, 0, INK);
    EXPECT_EQ(b.at(0, 0), INK);
    EXPECT_EQ(b.at(2, 3), INK);
    EXPECT_EQ(b.at(2, 0), INK);
    EXPECT_EQ(b.at(4, 0), PAPER) << "no leak through a diagonal";
    EXPECT_EQ(b.at(3, 1), PAPER) << "(3, 1) touches the filled side only diagonally";
    EXPECT_EQ(b.at(3, 0), 7);

    std::vector<uint8_t> before = b.pixels;
    flood_fill(b.canvas, 1, 1, INK);
    EXPECT_EQ(b.pixels, before) << "a pixel already of the colour changes nothing";
    flood_fill(b.canvas, -1, 0, 3);
    flood_fill(b.canvas, 6, 0, 3);
    EXPECT_EQ(b.pixels, before) << "a start outside changes nothing";
}

TEST(Fills, AOnePixelSpiralOfAnyLengthIsFilled) {
    // Concentric one-pixel rings two pixels apart, each joined to the next inside by one pixel and cut
    // beside the joint: one corridor about n * n / 2 pixels long.
    constexpr int N = 801;
    Board b(N, N);
    std::fill(b.pixels.begin(), b.pixels.end(), uint8_t(7));
    auto open = [&](int x, int y) { b.pixels[size_t(y) * N + x] = PAPER; };
    for (int o = 0; 2 * o < N; o += 2) {
        for (int i = o; i <= N - 1 - o; ++i) open(i, o), open(i, N - 1 - o), open(o, i), open(N - 1 - o, i);
        if (o > 0) open(o - 1, o), b.pixels[size_t(o - 1) * N + o - 2] = 7;
    }
    size_t corridor = std::count(b.pixels.begin(), b.pixels.end(), PAPER);
    ASSERT_GT(corridor, size_t(N) * N / 3);
    flood_fill(b.canvas, N / 2, N / 2, INK);
    EXPECT_EQ(size_t(std::count(b.pixels.begin(), b.pixels.end(), INK)), corridor);
    EXPECT_EQ(std::count(b.pixels.begin(), b.pixels.end(), PAPER), 0);
}

TEST(Circles, RingsLieAtTheirRadius) {
    // Radius 0 with pen 1: the ring of radius 0.5, four pixels round the centre.
    Board small(5, 5);
    draw_circle(small.canvas, 2, 2, 0, 1, INK);
    EXPECT_EQ(small.ink(), art({".#.", "#.#", ".#."}, 1, 1));

    // Radius 1 (64 pixels across), pen 1: one ring of radius 31.7, closed and symmetric.
    Board b(80, 80);
    draw_circle(b.canvas, 40, 40, 1, 1, INK);
    Pixels ring = b.ink();
    for (auto [x, y] : ring) {
        double r = std::hypot(x - 40, y - 40);
        EXPECT_TRUE(r > 31.0 && r < 32.5) << x << "," << y;
        EXPECT_TRUE(ring.count({80 - x, y}) && ring.count({x, 80 - y}) &&
                    ring.count({40 + (y - 40), 40 + (x - 40)}));
    }
    for (int x = 9; x <= 71; ++x) {
        bool column = false;
        for (int y = 40; y < 80; ++y) column = column || ring.count({x, y});
        EXPECT_TRUE(column) << "gap at column " << x;
    }
    EXPECT_TRUE(ring.count({72, 40}) && ring.count({40, 8}));

    // A thicker pen lays rings 0.7 apart: a band with no hole along the axes.
    Board thick(80, 80);
    draw_circle(thick.canvas, 40, 40, 1, 4, INK);
    for (int x = 71; x <= 73; ++x) EXPECT_EQ(thick.at(x, 40), INK) << x;
    EXPECT_EQ(thick.at(69, 40), PAPER);
    EXPECT_EQ(thick.at(75, 40), PAPER);
}

TEST(Circles, HugeAndFarCirclesFinishAndTouchOnlyWhatTheyReach) {
    Board b(64, 64);
    draw_circle(b.canvas, int64_t(1) << 40, 0, 1e9, 20000, INK);
    draw_circle(b.canvas, 32, 32, 1e9, 20000, INK);
    EXPECT_TRUE(b.ink().empty());
    draw_circle(b.canvas, -1000, 32, 1000 / 32.0, 1, INK);
    Pixels edge = b.ink();
    EXPECT_FALSE(edge.empty()) << "the far ring's edge crosses column 0..";
    for (auto [x, y] : edge) EXPECT_LE(x, 1);
}

TEST(Spheres, ShadesRunFromTheColourAtTheHighlightTowardBlack) {
    struct Case {
        uint8_t color;
        uint8_t lowest, highest; // the entries the shade list holds, black aside
    } cases[] = {
        {2, 2, 7},       // the brightest shade of a colour group: six shades, then black
        {10, 10, 13},    // a darker start: its own shade down to the group's darkest
        {212, 212, 222}, // white through the greys
        {0, 223, 223},   // transparent and shadow shade as black
        {1, 223, 223},
    };
    for (const Case& c : cases) {
        Board b(40, 40);
        draw_sphere(b.canvas, 20, 20, 32, c.color);
        std::set<uint8_t> used;
        for (auto [x, y] : b.ink()) used.insert(b.at(x, y));
        for (uint8_t u : used) EXPECT_TRUE((u >= c.lowest && u <= c.highest) || u == COLOR_BLACK) << int(u);
        EXPECT_EQ(b.at(20 - 8, 20 + 8), c.color < 2 ? COLOR_BLACK : c.color) << "the highlight";
        EXPECT_EQ(b.at(20 + 11, 20 - 11), COLOR_BLACK) << "the far rim";
        EXPECT_EQ(b.ink().size(), 795u) << "the pixels of the pen of width 32";
        if (c.color >= 2) {
            EXPECT_GE(used.size(), size_t(c.highest - c.lowest + 1)) << int(c.color);
        }
    }
}

TEST(Triangles, RowsBetweenTheEdgesEndsIncluded) {
    struct Case {
        int64_t xs[3], ys[3];
        Pixels expected;
    } cases[] = {
        {{0, 4, 0}, {0, 0, 4}, art({"#", "##", "###", "####", "#####"})},
        {{2, 0, 4}, {0, 3, 3}, art({"#####", ".###.", "..#..", "..#.."})},
        {{0, 4, 2}, {3, 3, 0}, art({"#####", ".###.", "..#..", "..#.."})},  // two corners on top
        {{1, 5, 3}, {2, 2, 2}, art({"#####"}, 1, 2)},                       // one row: no division by zero
        {{3, 3, 3}, {-5, 1, 9}, art({"#", "#", "#", "#", "#", "#"}, 3, 0)}, // clipped to the canvas
    };
    for (const Case& c : cases) {
        Board b(8, 6);
        draw_triangle(b.canvas, c.xs, c.ys, INK);
        EXPECT_EQ(b.ink(), c.expected) << c.xs[0] << "," << c.ys[0];
    }
}

TEST(Dirty, PensFlagTheCellsTheyTouchAndTextFlagsAll) {
    Board b(96, 64); // 3 x 2 cells
    plot_pen(b.canvas, 31, 5, 2, INK);
    EXPECT_EQ(b.dirty_cells(), (std::vector<int>{0, 1}));
    Board l(96, 64);
    draw_line(l.canvas, 40, 40, 60, 50, 1, INK);
    EXPECT_EQ(l.dirty_cells(), (std::vector<int>{4}));
    Board t(96, 64);
    std::vector<uint8_t> bits(size_t(12) * 64); // 96 bits a row
    bits[0] = 0x80;                             // the top-left pixel
    bits[size_t(63) * 12 + 11] = 0x01;          // the bottom-right one
    apply_text_mask(t.canvas, {bits.data(), 12}, INK);
    EXPECT_EQ(t.ink(), (Pixels{{0, 63}, {95, 0}}));
    EXPECT_EQ(t.dirty_cells().size(), 6u);
}

// The host's text renderer draws each character but a space as a solid cell of the font's character
// width by its height, so these cases see exactly where each line went.
class Text : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(memory_init()); }
    void TearDown() override { fonts_shutdown(); }
    // The pixels the text leaves on a 200 x 200 canvas.
    static Pixels draw(const std::string& chars, TextPlacement place) {
        Board b(200, 200);
        draw_text(b.canvas, text_from_chars(chars.c_str()), place, INK);
        return b.ink();
    }
    static Pixels block(int x1, int x2, int y1, int y2) {
        Pixels s;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) s.insert({x, y});
        return s;
    }
    static Pixels join(Pixels a, const Pixels& b) {
        a.insert(b.begin(), b.end());
        return a;
    }
};

TEST_F(Text, LinesGoOneHeightApartFromTheFirstLinesBottom) {
    TextPlacement place;
    place.x = 10, place.y = 100;
    place.font.height = 20;
    place.font.width_factor = 1; // Arial 20: characters 8 pixels wide
    // Line 1 fills rows 100 .. 119 (its top at 120), line 2 one height lower; the space stays clear.
    EXPECT_EQ(draw("ab\r\nc d", place),
              join(block(10, 25, 100, 119), join(block(10, 17, 80, 99), block(26, 33, 80, 99))));
}

TEST_F(Text, CentringMovesEachLineRightByHalfItsRoom) {
    TextPlacement place;
    place.x = 10, place.y = 100;
    place.font.height = 20;
    place.font.width_factor = 1;
    place.centre_width = 100;
    // "ab" is 16 wide: 42 to the right; "c" 8 wide: 46; a line wider than the room stays put.
    EXPECT_EQ(draw("ab\r\nc", place), join(block(52, 67, 100, 119), block(56, 63, 80, 99)));
    place.centre_width = 8;
    EXPECT_EQ(draw("ab", place), block(10, 25, 100, 119));
}

TEST_F(Text, TheDefaultHeightIsTunedForThePlainFamiliesAtWidthOne) {
    struct Case {
        bool fixed, bold, serif;
        double width_factor;
        int32_t height; // the cell's height the renderer was asked for
    } cases[] = {
        {false, false, false, 1, 13}, {false, true, false, 1, 16}, {true, false, false, 1, 10},
        {true, true, false, 1, 15},   {false, false, true, 1, 16}, {false, false, false, 0, 16},
    };
    for (const Case& c : cases) {
        TextPlacement place;
        place.y = 50;
        place.font.fixed = c.fixed, place.font.bold = c.bold, place.font.serif = c.serif;
        place.font.height = 16;
        place.font.width_factor = c.width_factor;
        Pixels ink = draw("x", place);
        ASSERT_FALSE(ink.empty());
        int low = ink.begin()->second, high = low;
        for (auto [x, y] : ink) low = std::min(low, y), high = std::max(high, y);
        EXPECT_EQ(low, 50) << "the line stands on y";
        EXPECT_EQ(high - low + 1, c.height) << c.fixed << c.bold << c.serif << " " << c.width_factor;
    }
}

TEST_F(Text, NoTextDrawsNothingButFlagsEverything) {
    Board b(96, 64);
    draw_text(b.canvas, text_from_chars(""), TextPlacement(), INK);
    EXPECT_TRUE(b.ink().empty());
    EXPECT_EQ(b.dirty_cells().size(), 6u);
}

TEST(Printing, ThePictureIsScaledInQuartersToFitThePage) {
    struct Case {
        int32_t w, h, page_w, page_h;
        PrintPlacement expected;
    } cases[] = {
        {100, 100, 2400, 3200, {91, 0, 0, 2275, 2275}},
        {100, 50, 3200, 2400, {121, 0, 0, 3025, 1513}}, // landscape: centred down as well
        {5000, 10, 100, 100, {1, 0, 0, 1250, 3}},       // too large: a quarter of its size
    };
    for (Case c : cases) {
        c.expected.x = (c.page_w - c.expected.width) / 2;
        if (c.page_w > c.page_h) c.expected.y = (c.page_h - c.expected.height) / 2;
        PrintPlacement p = print_placement(c.w, c.h, c.page_w, c.page_h);
        EXPECT_EQ(p.scale_quarters, c.expected.scale_quarters) << c.w << "x" << c.h;
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

} // namespace
} // namespace kuvix
