// What the Direct3D 6 and 5 renderers make of the states the shared Direct3D operations set: several
// render states of version 7 are light states, draw flags or nothing there, and version 5 has no
// texture stages (stage 0 maps onto render states). Also the vertex records of version 5 and the shadow
// fan vertices both versions draw.
#pragma once
#include <cstdint>
#include <vector>

#include "engine3d/frame_shadows.h"
#include "engine3d/scene.h"

namespace kuvix {

// Where a render state numbered as in version 7 goes on an older device.
enum LegacyTarget : int32_t {
    TO_RENDER_STATE, // the same render state
    TO_LIGHT_STATE,  // the light state `number`
    TO_LIGHTING,     // no state: lighting on/off becomes the do-not-light draw flag
    TO_NOTHING,      // the version has no such state
};
struct LegacyState {
    LegacyTarget target;
    uint32_t number;
};
// version is 6 or 5.
LegacyState legacy_render_state(int32_t version, uint32_t state);

// Version 5 texture render states.
enum D3D5RenderStateNumber : uint32_t {
    RS5_TEXTUREHANDLE = 1,
    RS5_TEXTUREMAG = 17,
    RS5_TEXTUREMIN = 18,
    RS5_TEXTUREMAPBLEND = 21,
    RS5_TEXTUREADDRESSU = 44,
    RS5_TEXTUREADDRESSV = 45,
    RS5_MIPMAPLODBIAS = 46,
};
// The minification and mip filters last set on stage 0, which version 5 combines into one state.
struct D3D5StageFilters {
    uint32_t min = 1; // point
    uint32_t mip = 1; // none
};
// The render state a texture-stage state (numbered as in version 6 and 7) becomes on a version 5
// device; false when it has none (stages above 0, alpha operations, coordinate indices).
bool d3d5_stage_state(D3D5StageFilters& filters, int32_t stage, uint32_t state, uint32_t value,
                      uint32_t& render_state, uint32_t& render_value);

// The vertex records of version 5: position with normal (lit by the device), with colour (not lit),
// and pre-transformed pixels with colour. All are eight 32-bit words.
enum D3D5VertexKind : int32_t { D3D5_VERTEX = 1, D3D5_LVERTEX = 2, D3D5_TLVERTEX = 3 };
struct D3D5Vertex {
    float x, y, z;
    uint32_t w3; // normal x (VERTEX), reserved (LVERTEX), reciprocal w (TLVERTEX)
    uint32_t w4; // normal y or colour
    uint32_t w5; // normal z or specular
    float u, v;
};
static_assert(sizeof(D3D5Vertex) == 32);
// The record kind an object is drawn with: overlays pre-transformed; lit objects without vertex
// colours by the device's lighting; the rest with their colours (white without any).
D3D5VertexKind d3d5_vertex_kind(const SceneObject& o, bool lighting, bool vertex_colors);
// The object's vertices as records of that kind (stage 0's coordinates).
void write_d3d5_vertices(const SceneObject& o, D3D5VertexKind kind, int32_t view_width, int32_t view_height,
                         std::vector<D3D5Vertex>& out);

// Every fan's vertices one after another as words: positions only (3 floats) or position and the packed
// SHADOW_VOLUME_ARGB, as write_shadow_vertices lays them out.
void write_shadow_fan_vertices(const ShadowFans& fans, bool with_color, std::vector<uint32_t>& out);

} // namespace kuvix
