#include "engine3d/renderers/direct3d_legacy_states.h"

#include <cstring>

#include "engine3d/renderers/device_geometry.h"
#include "engine3d/renderers/direct3d_states.h"

namespace kuvix {

namespace {

constexpr uint32_t LS_AMBIENT = 2, LS_COLORVERTEX = 8;
constexpr uint32_t FVF_DIFFUSE = 0x040;
// Version 5 knows no stencil, texture factor or per-coordinate wrap states.
constexpr uint32_t FIRST_VERSION6_STATE = RS_STENCILENABLE;
// Texture-stage operations and the version 5 texture blends they come closest to.
constexpr uint32_t TOP_DISABLE = 1, TOP_SELECTARG2 = 3, TOP_ADD = 7, TOP_ADDSMOOTH = 11,
                   TOP_BLENDTEXTUREALPHA = 13;
constexpr uint32_t TBLEND_DECAL = 1, TBLEND_MODULATE = 2, TBLEND_DECALALPHA = 3, TBLEND_ADD = 8;
// Version 5 filters: nearest 1, linear 2, mip nearest 3, mip linear 4, linear mip nearest 5, linear mip
// linear 6; the stage filters count point 1, linear 2 and mip none 1, point 2, linear 3.
constexpr uint32_t TEXTUREMIN_OF[2][3] = {{1, 3, 4}, {2, 5, 6}};

uint32_t texture_blend(uint32_t op) {
    if (op <= TOP_SELECTARG2) return TBLEND_DECAL;
    if (op >= TOP_ADD && op <= TOP_ADDSMOOTH) return TBLEND_ADD;
    if (op == TOP_BLENDTEXTUREALPHA) return TBLEND_DECALALPHA;
    return TBLEND_MODULATE;
}

uint32_t word_of(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

} // namespace

LegacyState legacy_render_state(int32_t version, uint32_t state) {
    switch (state) {
    case RS_LIGHTING: return {TO_LIGHTING, 0};
    case RS_AMBIENT: return {TO_LIGHT_STATE, LS_AMBIENT};
    case RS_COLORVERTEX: return {TO_LIGHT_STATE, LS_COLORVERTEX};
    default: break;
    }
    // Clipping is a draw flag taken from the object; vertex fog, local viewer, normalisation and the
    // material sources came with version 7.
    if (state >= RS_CLIPPING) return {TO_NOTHING, 0};
    if (version <= 5 && state >= FIRST_VERSION6_STATE) return {TO_NOTHING, 0};
    return {TO_RENDER_STATE, state};
}

bool d3d5_stage_state(D3D5StageFilters& filters, int32_t stage, uint32_t state, uint32_t value,
                      uint32_t& render_state, uint32_t& render_value) {
    if (stage != 0) return false;
    render_value = value;
    switch (state) {
    case TSS_COLOROP:
        if (value == TOP_DISABLE) return false; // the stage's texture is unbound instead
        render_state = RS5_TEXTUREMAPBLEND, render_value = texture_blend(value);
        return true;
    case TSS_ADDRESSU: render_state = RS5_TEXTUREADDRESSU; return true;
    case TSS_ADDRESSV: render_state = RS5_TEXTUREADDRESSV; return true;
    case TSS_MAGFILTER: render_state = RS5_TEXTUREMAG; return true;
    case TSS_MINFILTER:
    case TSS_MIPFILTER:
        (state == TSS_MINFILTER ? filters.min : filters.mip) = value;
        render_state = RS5_TEXTUREMIN;
        render_value = TEXTUREMIN_OF[filters.min == 2 ? 1 : 0]
                                    [filters.mip >= 1 && filters.mip <= 3 ? filters.mip - 1 : 0];
        return true;
    case TSS_MIPMAPLODBIAS: render_state = RS5_MIPMAPLODBIAS; return true;
    default: return false;
    }
}

D3D5VertexKind d3d5_vertex_kind(const SceneObject& o, bool lighting, bool vertex_colors) {
    if (o.kind == OBJ_OVERLAY) return D3D5_TLVERTEX;
    return lighting && !vertex_colors ? D3D5_VERTEX : D3D5_LVERTEX;
}

void write_d3d5_vertices(const SceneObject& o, D3D5VertexKind kind, int32_t view_width, int32_t view_height,
                         std::vector<D3D5Vertex>& out) {
    // The version 7 layout first (it does the overlay placement), then each record from it.
    const DeviceVertexFormat f = device_vertex_format(o);
    std::vector<uint8_t> laid(size_t(f.stride) * size_t(o.vertex_count > 0 ? o.vertex_count : 0));
    write_device_vertices(o, f, view_width, view_height, laid.data());
    const bool overlay = o.kind == OBJ_OVERLAY, colored = (f.fvf & FVF_DIFFUSE) != 0;
    const size_t color_at = overlay ? 16 : 24, uv_at = color_at + (colored ? 4 : 0);
    out.resize(size_t(o.vertex_count > 0 ? o.vertex_count : 0));
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* in = laid.data() + i * f.stride;
        D3D5Vertex& v = out[i];
        std::memcpy(&v.x, in, 12);
        uint32_t color = 0xFFFFFFFFu;
        if (colored) std::memcpy(&color, in + color_at, 4);
        v.u = v.v = 0;
        if (f.stages > 0) std::memcpy(&v.u, in + uv_at, 8);
        if (kind == D3D5_VERTEX) {
            std::memcpy(&v.w3, in + 12, 12); // the normal
        } else {
            v.w3 = kind == D3D5_TLVERTEX ? word_of(1.0f) : 0;
            v.w4 = color, v.w5 = 0;
        }
    }
}

void write_shadow_fan_vertices(const ShadowFans& fans, bool with_color, std::vector<uint32_t>& out) {
    const DeviceVertexFormat format = shadow_vertex_format(!with_color);
    out.resize(fans.vertices.size() * format.stride / 4);
    write_shadow_vertices(fans, format, reinterpret_cast<uint8_t*>(out.data()));
}

} // namespace kuvix
