/*
 * Translates engine numbers into OpenGL constants and lists the pixel formats to try when setting
 * up OpenGL. The functions are pure: they read only their arguments and constant tables, so they
 * can be called in any order. Numbers outside the known range fall back to a neutral constant
 * instead of failing: a factor of one for blending, keep for stencil.
 */
#include "engine3d/renderers/device_constants.h"

namespace kuvix {

namespace {

constexpr uint32_t GL_ZERO_ = 0, GL_ONE_ = 1, GL_SRC_COLOR_ = 0x300, GL_ONE_MINUS_SRC_COLOR_ = 0x301,
                   GL_SRC_ALPHA_ = 0x302, GL_ONE_MINUS_SRC_ALPHA_ = 0x303, GL_DST_ALPHA_ = 0x304,
                   GL_ONE_MINUS_DST_ALPHA_ = 0x305, GL_DST_COLOR_ = 0x306, GL_ONE_MINUS_DST_COLOR_ = 0x307;
constexpr uint32_t GL_KEEP_ = 0x1E00, GL_REPLACE_ = 0x1E01, GL_INCR_ = 0x1E02, GL_DECR_ = 0x1E03,
                   GL_INVERT_ = 0x150A;

constexpr uint32_t GL_BLEND_OF_DIGIT[10] = {GL_ZERO_,      GL_ONE_,
                                            GL_SRC_COLOR_, GL_ONE_MINUS_SRC_COLOR_,
                                            GL_SRC_ALPHA_, GL_ONE_MINUS_SRC_ALPHA_,
                                            GL_DST_COLOR_, GL_ONE_MINUS_DST_COLOR_,
                                            GL_DST_ALPHA_, GL_ONE_MINUS_DST_ALPHA_};

} // namespace

uint32_t gl_blend_factor(int32_t digit, bool source) {
    // The range check comes before the lookup, so a digit such as -1 or 10 gives GL_ONE_ and never
    // reads outside the table.
    uint32_t f = digit >= 0 && digit <= 9 ? GL_BLEND_OF_DIGIT[digit] : GL_ONE_;
    // The swap depends on the side: digit 2 gives 0x302 as a source factor but stays 0x300 as a
    // destination factor.
    if (source && f == GL_SRC_COLOR_) return GL_SRC_ALPHA_;
    if (source && f == GL_ONE_MINUS_SRC_COLOR_) return GL_ONE_MINUS_SRC_ALPHA_;
    if (!source && f == GL_DST_COLOR_) return GL_DST_ALPHA_;
    if (!source && f == GL_ONE_MINUS_DST_COLOR_) return GL_ONE_MINUS_DST_ALPHA_;
    return f;
}

uint32_t gl_stencil_op(int32_t op) {
    switch (op) {
    case 2: return GL_ZERO_;
    case 3: return GL_REPLACE_;
    // OpenGL 1.1 has a single increment and a single decrement, so 4 and 7 share one, as do 5 and
    // 8.
    case 4:
    case 7: return GL_INCR_;
    case 5:
    case 8: return GL_DECR_;
    case 6: return GL_INVERT_;
    default: return GL_KEEP_;
    }
}

int32_t gl_pixel_format_order(int32_t desktop_bits, PixelFormatTry out[28]) {
    static constexpr int32_t DEPTHS_8[] = {8, 16, 24, 32}, DEPTHS_16[] = {16, 32, 24, 8},
                             DEPTHS_24[] = {24, 32, 16, 8}, DEPTHS_OTHER[] = {32, 24, 16, 8};
    static constexpr int32_t DEEP[7][2] = {{24, 8}, {24, 4}, {15, 1}, {32, 0}, {24, 0}, {16, 0}, {8, 0}};
    static constexpr int32_t SHALLOW[7][2] = {{16, 0}, {15, 1}, {24, 8}, {24, 4}, {32, 0}, {24, 0}, {8, 0}};
    const int32_t* depths = desktop_bits == 8    ? DEPTHS_8
                            : desktop_bits == 16 ? DEPTHS_16
                            : desktop_bits == 24 ? DEPTHS_24
                                                 : DEPTHS_OTHER;
    int32_t n = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // Depths above 16 bits ask for 24-bit depth with stencil first, the others for plain
        // 16-bit depth. A 16-bit desktop therefore starts with {16, 16, 0} and reaches {32, 24, 8}
        // as its eighth try.
        const int32_t(*pairs)[2] = depths[i] > 16 ? DEEP : SHALLOW;
        for (int32_t p = 0; p < 7; ++p) out[n++] = {depths[i], pairs[p][0], pairs[p][1]};
    }
    return n;
}

} // namespace kuvix
