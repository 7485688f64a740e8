// Colour values built from components, and the lighter or darker shades of a colour's palette group.
#include "compiler/compile.h"
#include "foundation/integers.h"
#include "foundation/pools.h"
#include "graphics/icon_pixels.h"
#include "graphics/palette.h"
#include "graphics/tables.h"

namespace kuvix {

namespace {

uint32_t component(double value) {
    int32_t v = to_int32(value * 255);
    return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v));
}

// Slots in order: red, green, blue, alpha.
double exec_color_synth(const ExecItem* self) {
    Operands op(self);
    uint32_t r = component(op.number());
    uint32_t g = component(op.number());
    uint32_t b = component(op.number());
    uint32_t a = component(op.number());
    return r + 256u * g + 65536u * b + 16777216u * (255u - a);
}

// Slots in order: colour, lightness (1 the group's brightest entry, 0 black).
double exec_color_lightness(const ExecItem* self) {
    Operands op(self);
    uint32_t i = color_value_to_index(op.number());
    double lightness = op.number();
    if (i < 2) i = COLOR_BLACK;
    uint32_t start = 2 + 6 * ((i - 2) / 6);
    uint32_t shades = 7;
    if (start >= 212) {
        start = 212;
        shades = 12;
    }
    int32_t v = to_int32(lightness * (shades - 1));
    if (static_cast<uint32_t>(v) >= shades) {
        if (v < 0) return 0;
        v = static_cast<int32_t>(shades) - 1;
    }
    if (v == 0) return 0;
    return color_index_to_value(static_cast<uint8_t>(start + shades - 1 - static_cast<uint32_t>(v)));
}

constexpr ValueType N = ValueType::NUMBER;
constexpr SlotSpec SYNTH_SLOTS[] = {{EL_color_synth_red, N, 0},
                                    {EL_color_synth_green, N, 0},
                                    {EL_color_synth_blue, N, 0},
                                    {EL_color_synth_alpha, N, 1}};
constexpr SlotSpec LIGHTNESS_SLOTS[] = {{EL_graph_color, N, 16777215}, {EL_color_lightness_value, N, 1}};

// A colour constant: the value of the palette index at the centre of the node's icon (column 16 of row
// 16, rows counted from the bottom), computed once here; white without a valid icon.
bool compile_color_constant(int32_t node) {
    int32_t icon_index = g_tree.program.nodes[node].icon_index;
    uint8_t index = COLOR_WHITE;
    uint8_t pixels[ICON_PIXELS];
    if (icon_index >= 0 && icon_index < icon_pool.count() &&
        icon_pixels(*icon_pool.get(icon_index).get(), pixels))
        index = pixels[16 * ICON_SIZE + 16];
    exec_append_number(color_index_to_value(index));
    return true;
}

const ElementRow COLOR_ROWS[] = {
    custom(EL_color, ValueType::NUMBER, compile_color_constant),
    slots<exec_color_synth>(EL_color_synth, SYNTH_SLOTS),
    slots<exec_color_lightness>(EL_color_lightness, LIGHTNESS_SLOTS),
};

} // namespace

const ElementTable COLOR_ELEMENTS = element_table(COLOR_ROWS);

} // namespace kuvix
