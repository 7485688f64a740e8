// Colour values from components and the shades of a colour's palette group.
#include "graphics/palette.h"
#include "tests/host/library/forest.h"

namespace kuvix::test {
namespace {

class Colors : public Forest {
  protected:
    static void SetUpTestSuite() {
        Forest::SetUpTestSuite();
        build_palette(g_palette);
        static std::vector<uint8_t> table(RGB_INDEX_TABLE_SIZE);
        compute_rgb_index_table(g_palette.header, table.data());
        g_palette.rgb_index = table.data();
    }
};

TEST_F(Colors, Synth) {
    struct Case {
        std::vector<std::pair<int32_t, double>> slots;
        double expected;
    } cases[] = {
        {{}, 0},
        {{{EL_color_synth_alpha, 0}}, 4278190080.0},
        {{{EL_color_synth_red, 1}, {EL_color_synth_green, 1}, {EL_color_synth_blue, 1}}, 16777215},
        {{{EL_color_synth_red, 2}, {EL_color_synth_blue, -1}}, 255},
        {{{EL_color_synth_green, 0.5}}, 128 * 256}, // 127.5 rounds to even
        {{{EL_color_synth_green, 0.502}, {EL_color_synth_alpha, 0.5}}, 128 * 256 + 16777216.0 * 127},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<Node> children;
        for (auto& [id, v] : cases[i].slots) children.push_back(slot(id, num(v)));
        EXPECT_EQ(number(el(EL_color_synth, children)), cases[i].expected) << i;
    }
}

TEST_F(Colors, Lightness) {
    auto lightness = [&](double color, double value) {
        return number(el(EL_color_lightness,
                         {slot(EL_graph_color, num(color)), slot(EL_color_lightness_value, num(value))}));
    };
    const double red = 255;
    EXPECT_EQ(lightness(red, 0.5), color_index_to_value(5));
    EXPECT_EQ(lightness(red, 0), 0);
    EXPECT_EQ(lightness(red, 1), color_index_to_value(2));
    EXPECT_EQ(lightness(red, 1.0 / 6), color_index_to_value(7));
    EXPECT_EQ(lightness(red, 5), color_index_to_value(2));
    EXPECT_EQ(lightness(red, -1), 0);
    // A darker shade of the group starts from the same group.
    EXPECT_EQ(lightness(color_index_to_value(6), 1), color_index_to_value(2));
    // Greys run in twelve steps; transparent counts as black, which is a grey.
    EXPECT_EQ(lightness(16777215, 1), color_index_to_value(212));
    EXPECT_EQ(lightness(16777215, 10.0 / 11), color_index_to_value(213));
    EXPECT_EQ(lightness(-1, 1), color_index_to_value(212));
    // Defaults: white at full lightness.
    EXPECT_EQ(number(el(EL_color_lightness)), color_index_to_value(212));
}

} // namespace
} // namespace kuvix::test
