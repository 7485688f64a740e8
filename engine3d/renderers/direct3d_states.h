// The table operations that Direct3D 7 and 8 do alike: render and texture-stage states, which both
// number the same way. Each device hands over its two state setters; the mip filter values differ.
#pragma once
#include <cstdint>

#include "engine3d/renderer_table.h"

namespace kuvix {

struct Direct3DStates {
    void (*render_state)(uint32_t state, uint32_t value);
    void (*stage_state)(int32_t stage, uint32_t state, uint32_t value);
    // Clears the view (flags D3D_CLEAR_...), depth to 1 and stencil to 0.
    void (*clear)(uint32_t flags, uint32_t argb);
    // A view-covering strip of pre-transformed vertices in the colour, with or without stage 0's texture.
    void (*screen_quad)(uint32_t argb, bool textured);
    void (*unbind_stage0)();
    uint32_t mip_none, mip_point, mip_linear; // Direct3D 7 counts them from 1, Direct3D 8 from 0
    int32_t desktop_bits;
    bool perspective_state; // Direct3D 7 has a switch for perspective correction, 8 always corrects
};
extern Direct3DStates g_d3d_states;

// Render states and texture-stage states used here (the same numbers in both versions).
enum D3DRenderStateNumber : uint32_t {
    RS_TEXTUREPERSPECTIVE = 4,
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_WRAP0 = 128,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_AMBIENTMATERIALSOURCE = 147,
};
enum D3DStageStateNumber : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_TEXCOORDINDEX = 11,
    TSS_ADDRESSU = 13,
    TSS_ADDRESSV = 14,
    TSS_MAGFILTER = 16,
    TSS_MINFILTER = 17,
    TSS_MIPFILTER = 18,
    TSS_MIPMAPLODBIAS = 19,
};

constexpr uint32_t D3D_CLEAR_TARGET = 1, D3D_CLEAR_ZBUFFER = 2, D3D_CLEAR_STENCIL = 4;

// A pre-transformed vertex with a colour and one coordinate pair, and the four of a strip over the view
// (pixel centres on integers).
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
void screen_quad_vertices(uint32_t argb, int32_t width, int32_t height, ScreenVertex out[4]);

// The level count of a device texture: 1, or with mip maps usable and the entry prepared
// floor(log2 of the smaller side) + 1, at most the image's levels and the entry's parameter when that
// lies between 1 and the count.
struct TextureEntry;
struct TextureCache;
int32_t device_texture_levels(const TextureEntry& entry, const TextureCache& cache);
// Copies level of the texels (in layout) row by row into a locked surface pitch bytes a row.
void copy_texture_level(const TextureCache& cache, const uint8_t* texels, int32_t layout, int32_t level,
                        uint8_t* target, int64_t pitch);

// Cull values: 0 none, 1 cull counter-clockwise (front faces clockwise), 2 cull clockwise.
inline uint32_t d3d_cull(int32_t culling) {
    return culling == 0 ? 1u : (culling == 1 ? 3u : 2u);
}
// Vertex fog is used when the device has it and (the program asks for it, or the device is a software
// one, or it has no table fog).
bool d3d_vertex_fog();

// Fills the slots both versions share.
void fill_direct3d_states(RendererTable& t);

} // namespace kuvix
