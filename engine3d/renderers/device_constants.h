// The engine's numbering (blend digits, stencil operations, comparisons) turned into the constants of
// the graphics libraries, and the pixel formats the OpenGL renderer tries: portable tables.
#pragma once
#include <cstdint>

namespace kuvix {

// Blend digits: 0 zero, 1 one, 2 source colour, 3 one minus source colour, 4 source alpha, 5 one minus
// source alpha, 6 destination colour, 7 one minus destination colour, 8 destination alpha, 9 one minus
// destination alpha.
// Direct3D blend constants by name: ZERO 1, ONE 2, SRCCOLOR 3, INVSRCCOLOR 4, SRCALPHA 5, INVSRCALPHA 6,
// DESTALPHA 7, INVDESTALPHA 8, DESTCOLOR 9, INVDESTCOLOR 10.
constexpr uint32_t D3D_BLEND_OF_DIGIT[10] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8};
inline uint32_t d3d_blend(int32_t digit) {
    return digit >= 0 && digit <= 9 ? D3D_BLEND_OF_DIGIT[digit] : 2;
}

// OpenGL 1.1 allows no source colour as a source factor and no destination colour as a destination
// factor: those become the matching alpha factors.
uint32_t gl_blend_factor(int32_t digit, bool source);
// Stencil operations 1 keep ... 8 decrement (increments and decrements saturate in OpenGL 1.1).
uint32_t gl_stencil_op(int32_t op);
// Comparisons 1 never ... 8 always.
inline uint32_t gl_comparison(int32_t value) {
    return 0x1FF + static_cast<uint32_t>(value < 1 ? 1 : (value > 8 ? 8 : value));
}

struct PixelFormatTry {
    int32_t color_bits, depth_bits, stencil_bits;
};
// The formats the OpenGL renderer tries for a desktop of desktop_bits, in order; gives their count (28).
int32_t gl_pixel_format_order(int32_t desktop_bits, PixelFormatTry out[28]);

} // namespace kuvix
