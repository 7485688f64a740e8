/*
 * Carries out the renderer table's state changes for Direct3D by turning the engine's current
 * settings into render and texture-stage states. A device renderer fills g_d3d_states with its
 * callbacks and filter values, and fill_direct3d_states puts the functions into the table. Calls
 * through the table then read g_render_state, g_caps and g_view and pass the results to the device
 * through those callbacks. The remaining functions help with view-covering quads, mip level counts
 * and copying texels.
 */
#include "engine3d/renderers/direct3d_states.h"

#include <cstring>

#include "engine3d/renderers/device_constants.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"

namespace kuvix {

// Its callbacks start out null and are called without a check, so a device must fill them before
// any table slot that sets states is used.
Direct3DStates g_d3d_states;

namespace {

constexpr uint32_t FILL_WIREFRAME = 2, FILL_SOLID = 3, SHADE_FLAT = 1, SHADE_GOURAUD = 2;
constexpr uint32_t FILTER_POINT = 1, FILTER_LINEAR = 2;
constexpr uint32_t FOG_NONE = 0, CMP_GREATER = 5, CMP_GREATEREQUAL = 7, CMP_ALWAYS = 8;

void rs(uint32_t state, uint32_t value) {
    g_d3d_states.render_state(state, value);
}
void tss(int32_t stage, uint32_t state, uint32_t value) {
    g_d3d_states.stage_state(stage, state, value);
}
// The state setters take 32-bit words, so floats travel as their bit pattern: 1.0 becomes
// 0x3F800000. A numeric cast would send 1 instead.
uint32_t float_bits(float f) {
    uint32_t d;
    std::memcpy(&d, &f, 4);
    return d;
}

void fill_mode() {
    rs(RS_FILLMODE, g_render_state.solid ? FILL_SOLID : FILL_WIREFRAME);
}
void lighting() {
    rs(RS_LIGHTING, g_render_state.lighting);
}
void shade_mode() {
    rs(RS_SHADEMODE, g_render_state.smooth ? SHADE_GOURAUD : SHADE_FLAT);
}
void cull_mode(int32_t culling) {
    rs(RS_CULLMODE, d3d_cull(culling));
}
void mag_filter(int32_t stage) {
    tss(stage, TSS_MAGFILTER, g_render_state.mag_filter[stage & 7] ? FILTER_LINEAR : FILTER_POINT);
}
void min_mip_filter(int32_t stage) {
    const Direct3DStates& d = g_d3d_states;
    // The mask keeps the lookup within eight entries, while the state itself is set on the
    // unmasked stage.
    bool min = g_render_state.min_filter[stage & 7], mip = g_render_state.mip_filter[stage & 7];
    tss(stage, TSS_MINFILTER, min ? FILTER_LINEAR : FILTER_POINT);
    // The mip filter follows the minification filter: levels are blended only when minification is
    // linear too, otherwise the nearest level is used. The values come from the device because the
    // two versions number them differently.
    tss(stage, TSS_MIPFILTER, !mip ? d.mip_none : (min ? d.mip_linear : d.mip_point));
}
void ambient() {
    rs(RS_AMBIENT, color_to_argb(g_render_state.ambient_color));
}
void fog_params() {
    const RenderState& r = g_render_state;
    static const uint32_t MODES[3] = {3, 1, 2}; // linear, exponential, squared exponential
    // An unknown fog mode falls back to entry 0, linear.
    uint32_t mode = MODES[r.fog_mode >= 0 && r.fog_mode <= 2 ? r.fog_mode : 0];
    rs(RS_FOGCOLOR, color_to_argb(r.fog_color));
    bool vertex = d3d_vertex_fog();
    // One of the two modes is always FOG_NONE, so fog is computed per vertex or per pixel but
    // never in both places.
    rs(RS_FOGVERTEXMODE, vertex ? mode : FOG_NONE);
    rs(RS_FOGTABLEMODE, vertex ? FOG_NONE : mode);
    rs(RS_RANGEFOGENABLE, r.fog_vertex && g_caps.range_fog);
    rs(RS_FOGSTART, float_bits(float(r.fog_start)));
    rs(RS_FOGEND, float_bits(float(r.fog_end)));
    rs(RS_FOGDENSITY, float_bits(float(r.fog_density)));
}
void fog_enable(bool on) {
    rs(RS_FOGENABLE, on);
    // Switching fog on does not bring range fog back; fog_params has to run again for that.
    if (!on) rs(RS_RANGEFOGENABLE, 0);
}
void default_states() {
    if (g_d3d_states.perspective_state) rs(RS_TEXTUREPERSPECTIVE, 1);
    rs(RS_NORMALIZENORMALS, 1);
    rs(RS_LOCALVIEWER, 1);
    rs(RS_SPECULARENABLE, 1);
    // Dithering hides banding on desktops with few colours: 16 bits turns it on, 24 or 32 turns it
    // off.
    rs(RS_DITHERENABLE, g_d3d_states.desktop_bits < 20);
    rs(RS_LASTPIXEL, 1);
    // The eight wrap states, 128 to 135, belong to the eight texture coordinate sets.
    for (uint32_t i = 0; i < 8; ++i) rs(RS_WRAP0 + i, 0);
}
void blend(SceneObject* o) {
    // Without blending support the states stay untouched, including the enable switch.
    if (!g_caps.can_blend) return;
    rs(RS_SRCBLEND, d3d_blend(o->src_blend));
    rs(RS_DESTBLEND, d3d_blend(o->dst_blend));
    rs(RS_ALPHABLENDENABLE, o->blend_on);
}
void alpha_test(SceneObject* o) {
    rs(RS_ALPHATESTENABLE, o->alpha_test);
    if (!o->alpha_test) return;
    rs(RS_ALPHAREF, static_cast<uint32_t>(o->alpha_ref_byte));
    // A pixel whose alpha equals the reference passes with the first comparison and fails with the
    // second.
    rs(RS_ALPHAFUNC, g_caps.alpha_greater_equal ? CMP_GREATEREQUAL : CMP_GREATER);
}
void stage_op(int32_t stage, uint32_t first_state, int32_t op, int32_t a1, int32_t a2) {
    // This relies on the operation and its two arguments having consecutive numbers: 1, 2, 3 for
    // colour and 4, 5, 6 for alpha.
    tss(stage, first_state, static_cast<uint32_t>(op));
    tss(stage, first_state + 1, static_cast<uint32_t>(a1));
    tss(stage, first_state + 2, static_cast<uint32_t>(a2));
}
void color_op(int32_t op, int32_t a1, int32_t a2, int32_t stage) {
    stage_op(stage, TSS_COLOROP, op, a1, a2);
}
void alpha_op(int32_t op, int32_t a1, int32_t a2, int32_t stage) {
    stage_op(stage, TSS_ALPHAOP, op, a1, a2);
}
void address_mode(int32_t u, int32_t v, int32_t stage) {
    tss(stage, TSS_ADDRESSU, static_cast<uint32_t>(u));
    tss(stage, TSS_ADDRESSV, static_cast<uint32_t>(v));
}
void mip_bias(float bias, int32_t stage) {
    tss(stage, TSS_MIPMAPLODBIAS, float_bits(bias));
}
void texture_factor(SceneObject* o) {
    rs(RS_TEXTUREFACTOR, o->texture_factor_argb);
}
void depth_func(int32_t f) {
    // Zero is no Direct3D comparison; here it means no depth test. Other values are passed on
    // unchanged, so they must already be Direct3D comparison numbers.
    if (f == 0) {
        rs(RS_ZFUNC, CMP_ALWAYS);
        rs(RS_ZENABLE, 0);
        return;
    }
    rs(RS_ZENABLE, 1);
    rs(RS_ZFUNC, static_cast<uint32_t>(f));
}
void depth_write(bool on) {
    rs(RS_ZWRITEENABLE, on);
}
void stencil_enable(bool on) {
    rs(RS_STENCILENABLE, on);
}
void stencil_op(int32_t fail, int32_t depth_fail, int32_t pass) {
    rs(RS_STENCILFAIL, static_cast<uint32_t>(fail));
    rs(RS_STENCILZFAIL, static_cast<uint32_t>(depth_fail));
    rs(RS_STENCILPASS, static_cast<uint32_t>(pass));
}
void stencil_func(int32_t comparison, int32_t reference, uint32_t mask) {
    rs(RS_STENCILFUNC, static_cast<uint32_t>(comparison));
    rs(RS_STENCILREF, static_cast<uint32_t>(reference));
    rs(RS_STENCILMASK, mask);
}
void stencil_write_mask(uint32_t mask) {
    rs(RS_STENCILWRITEMASK, mask);
}

constexpr uint32_t MATERIAL_SOURCE = 0, COLOR1_SOURCE = 1;

void clear() {
    const RenderState& r = g_render_state;
    const Direct3DStates& d = g_d3d_states;
    // The flag must be read before the next line resets it. Asking for a stencil clear without a
    // stencil buffer makes Direct3D's clear fail, hence the capability check.
    uint32_t stencil = g_view.stencil_dirty && g_caps.has_stencil ? D3D_CLEAR_STENCIL : 0;
    g_view.stencil_dirty = false;
    if (r.background_texture >= 0) {
        // The quad takes its colour from its vertices rather than from the current material, and
        // the sources are set back to the material afterwards.
        rs(RS_COLORVERTEX, 1);
        rs(RS_DIFFUSEMATERIALSOURCE, COLOR1_SOURCE);
        rs(RS_AMBIENTMATERIALSOURCE, COLOR1_SOURCE);
        d.screen_quad(0xFFFFFFFF, true);
        rs(RS_DIFFUSEMATERIALSOURCE, MATERIAL_SOURCE);
        rs(RS_AMBIENTMATERIALSOURCE, MATERIAL_SOURCE);
        // Depth is cleared after the quad, so nothing the quad leaves in the depth buffer can hide
        // the scene. The colour buffer is not cleared, because the quad covers it.
        d.clear(D3D_CLEAR_ZBUFFER | stencil, 0);
    } else if (r.scene_color == -2) {
        // A scene colour of -2 keeps both colour and depth, so there is nothing to do unless the
        // stencil is dirty; -1, below, keeps the colour only.
        if (stencil) d.clear(stencil, 0);
    } else if (r.scene_color == -1) {
        d.clear(D3D_CLEAR_ZBUFFER | stencil, 0);
    } else {
        d.clear(D3D_CLEAR_TARGET | D3D_CLEAR_ZBUFFER | stencil,
                color_to_argb(static_cast<uint32_t>(r.scene_color)));
    }
}

void draw_shadow_overlay() {
    rs(RS_COLORVERTEX, 1);
    // The overlay is a plain half-transparent grey, so a texture left on stage 0 must not affect
    // it.
    g_d3d_states.unbind_stage0();
    g_d3d_states.screen_quad(0x80808080, false);
}

} // namespace

void screen_quad_vertices(uint32_t argb, int32_t width, int32_t height, ScreenVertex out[4]) {
    // Edges lie half a pixel outside the outer pixel centres: for a width of 640 they are -0.5 and
    // 639.5. This lines texels up with pixels when the texture has the size of the view.
    float w = float(width) - 0.5f, h = float(height) - 0.5f;
    out[0] = {-0.5f, -0.5f, 0, 1, argb, 0, 0};
    out[1] = {w, -0.5f, 0, 1, argb, 1, 0};
    out[2] = {-0.5f, h, 0, 1, argb, 0, 1};
    out[3] = {w, h, 0, 1, argb, 1, 1};
}

int32_t device_texture_levels(const TextureEntry& e, const TextureCache& c) {
    int32_t levels = 1;
    if (g_caps.can_mipmap && e.prepared && c.mipmapped) {
        // Each step asks whether the smaller side can be halved once more. For 256 by 64 the loop
        // stops at 7 levels, since 2 << 6 = 128 exceeds 64; the 64-bit shift avoids overflow for
        // large sides.
        int32_t smaller = c.width < c.height ? c.width : c.height;
        while ((int64_t(2) << (levels - 1)) <= smaller) ++levels;
    }
    if (levels > c.levels) levels = c.levels;
    // A parameter below 1 sets no limit, and one at or above the count changes nothing: with 7
    // levels, 3 gives 3 and 9 leaves 7.
    if (e.param >= 1 && e.param < levels) levels = e.param;
    return levels;
}

void copy_texture_level(const TextureCache& c, const uint8_t* texels, int32_t layout, int32_t level,
                        uint8_t* target, int64_t pitch) {
    int32_t w = level_side(c.width, level), h = level_side(c.height, level);
    // Source rows are tightly packed while target rows start pitch bytes apart, so a level cannot
    // be copied in one block. Padding at the end of target rows is left as it was.
    size_t row = size_t(w) * size_t(TEXEL_BYTES[layout]);
    const uint8_t* source = texels + level_offset(c, level);
    for (int32_t y = 0; y < h; ++y) std::memcpy(target + y * pitch, source + size_t(y) * row, row);
}

bool d3d_vertex_fog() {
    return g_caps.vertex_fog && (g_render_state.fog_vertex || g_view.software_device || !g_caps.table_fog);
}

// Only the slots listed here are assigned; the rest of the table keeps its contents. The functions
// look up g_d3d_states when called, so it may be filled before or after this.
void fill_direct3d_states(RendererTable& t) {
    t.dev_fill_mode = fill_mode;
    t.dev_lighting = lighting;
    t.dev_shade_mode = shade_mode;
    t.dev_cull_mode = cull_mode;
    t.dev_mag_filter = mag_filter;
    t.dev_min_mip_filter = min_mip_filter;
    t.dev_ambient = ambient;
    t.dev_fog_params = fog_params;
    t.dev_fog_enable = fog_enable;
    t.dev_default_states = default_states;
    t.dev_blend = blend;
    t.dev_alpha_test = alpha_test;
    t.dev_color_op = color_op;
    t.dev_alpha_op = alpha_op;
    t.dev_address_mode = address_mode;
    t.dev_mip_bias = mip_bias;
    t.dev_texture_factor = texture_factor;
    t.dev_depth_func = depth_func;
    t.dev_depth_write = depth_write;
    t.dev_stencil_enable = stencil_enable;
    t.dev_stencil_op = stencil_op;
    t.dev_stencil_func = stencil_func;
    t.dev_stencil_write_mask = stencil_write_mask;
    t.dev_clear = clear;
    t.dev_draw_shadow_overlay = draw_shadow_overlay;
}

} // namespace kuvix
