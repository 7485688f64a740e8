/*
 * Builds the byte streams of an execute buffer without needing a device. execute_layout places the
 * vertices first and measures the instructions behind them by running the same emitting code that
 * write_execute_instructions later runs with a real pointer, so the measured and the written sizes
 * agree. The two vertex writers fill the front part at 32 bytes a vertex. Apart from that, state
 * changes are translated into lists of state and value pairs, which wait until
 * write_execute_states writes and empties them; execute_states_bytes has to be asked before that,
 * while the lists are still full.
 */
#include "engine3d/renderers/execute_buffer.h"

#include <cstring>

#include "engine3d/renderers/device_geometry.h"
#include "engine3d/renderers/direct3d_states.h"

namespace kuvix {

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t NO_SPECULAR_NO_FOG = 0xFF000000; // the top byte is the fog factor: 255 is none
constexpr int64_t MAX_BUFFER_BYTES = int64_t(1) << 30;
constexpr uint32_t LATER_RS_STENCIL_FIRST = 52; // from here on the later interfaces' own states
constexpr uint32_t FVF_DIFFUSE = 0x040;

// Writes at out + at when out is set; always advances at, so that a run without out measures.
struct Emitter {
    uint8_t* out;
    uint32_t at;
    void bytes(const void* p, uint32_t n) {
        if (out) std::memcpy(out + at, p, n);
        at += n;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v) { bytes(&v, 2); }
    void u32(uint32_t v) { bytes(&v, 4); }
    void header(uint8_t opcode, uint8_t size, uint16_t count) {
        u8(opcode);
        u8(size);
        u16(count);
    }
    void states(uint8_t opcode, const std::vector<uint32_t>& pairs) {
        // An empty list leaves no header behind, which execute_states_bytes counts on when it
        // skips empty lists.
        if (pairs.empty()) return;
        header(opcode, EXEC_STATE_BYTES, static_cast<uint16_t>(pairs.size() / 2));
        for (uint32_t v : pairs) u32(v);
    }
};

// The instructions of a buffer; indices null only while measuring.
void emit_instructions(Emitter& e, const ExecuteLayout& layout, ExecuteVertexMode mode, uint32_t world_matrix,
                       const uint16_t* indices) {
    if (layout.world_transform) {
        e.header(EXEC_STATE_TRANSFORM, EXEC_STATE_BYTES, 1);
        e.u32(EXEC_TRANSFORM_WORLD);
        e.u32(world_matrix);
    }
    // The record is 16 bytes: flags, two 16-bit positions, the vertex count and a closing zero.
    // Only the flags depend on the mode, so the size is the same for every mode.
    e.header(EXEC_PROCESS_VERTICES, EXEC_PROCESS_BYTES, 1);
    e.u32(EXEC_PROCESS_FLAGS[mode]);
    e.u16(0); // from the first vertex
    e.u16(0); // to the first place
    e.u32(layout.vertex_count);
    e.u32(0);
    // No triangles means no triangle instruction at all. 70000 triangles become two instructions,
    // of 65535 and 4465.
    for (uint32_t first = 0; first < layout.triangle_count; first += EXEC_TRIANGLES_PER_INSTRUCTION) {
        uint32_t n = layout.triangle_count - first;
        if (n > EXEC_TRIANGLES_PER_INSTRUCTION) n = EXEC_TRIANGLES_PER_INSTRUCTION;
        // Triangles start on 8 bytes: an empty triangle instruction pads when the header would not end there.
        if ((e.at + EXEC_HEADER_BYTES) % 8 != 0) e.header(EXEC_TRIANGLE, EXEC_TRIANGLE_BYTES, 0);
        // Example with 3 vertices and a world matrix: the vertices end at 96, the matrix at 108
        // and the vertex processing at 128. A header there would end at 132, so the empty
        // instruction takes 128 to 132, this header ends at 136 and the triangles start aligned.
        // Offsets count from the start of the buffer, so the buffer itself must be aligned too.
        e.header(EXEC_TRIANGLE, EXEC_TRIANGLE_BYTES, static_cast<uint16_t>(n));
        for (uint32_t t = first; t < first + n; ++t) {
            for (int32_t k = 0; k < 3; ++k) e.u16(indices ? indices[size_t(t) * 3 + size_t(k)] : 0);
            e.u16(EXEC_EDGES_ENABLED);
        }
    }
    e.header(EXEC_EXIT, 0, 0);
}

} // namespace

ExecuteVertexMode execute_vertex_mode(const SceneObject& o, bool lighting) {
    if (o.kind == OBJ_OVERLAY) return EXEC_SCREEN;
    // Own colours count unless a non-zero color_mode hands the colour to the material under
    // lighting. With lighting off the answer is EXEC_UNLIT for everything but overlays.
    const bool vertex_colors = o.vertex_argb && !(o.color_mode != 0 && lighting);
    return lighting && !vertex_colors ? EXEC_LIT : EXEC_UNLIT;
}

const uint32_t* execute_vertex_colors(const SceneObject& o, bool lighting) {
    return lighting ? o.vertex_argb : device_colors(o);
}

bool execute_layout(int64_t vertex_count, int64_t triangle_count, bool world_transform, ExecuteLayout& out) {
    // 65535 is the largest count accepted, as the indices are 16 bits wide. On either failure out
    // keeps its old contents.
    if (vertex_count < 0 || vertex_count > 65535 || triangle_count < 0) return false;
    // Each triangle instruction adds at most 8 bytes of header and padding.
    const int64_t bound = vertex_count * EXEC_VERTEX_BYTES + 64 + triangle_count * EXEC_TRIANGLE_BYTES +
                          (triangle_count / EXEC_TRIANGLES_PER_INSTRUCTION + 1) * 8;
    // The 64 spare bytes in the bound cover the matrix (12), the vertex processing (20) and the
    // exit (4). Testing the bound first keeps the 32-bit counts and offsets below from
    // overflowing.
    if (bound > MAX_BUFFER_BYTES) return false;
    out = ExecuteLayout{};
    out.vertex_count = static_cast<uint32_t>(vertex_count);
    out.triangle_count = static_cast<uint32_t>(triangle_count);
    out.world_transform = world_transform;
    out.instruction_offset = out.vertex_count * EXEC_VERTEX_BYTES;
    Emitter measure{nullptr, out.instruction_offset};
    // Mode, matrix and indices are placeholders, since none of them changes the size. 3 vertices
    // and 1 triangle with a world matrix give an offset of 96, 52 instruction bytes and 148 in
    // total.
    emit_instructions(measure, out, EXEC_LIT, 0, nullptr);
    out.instruction_bytes = measure.at - out.instruction_offset;
    out.total_bytes = measure.at;
    return true;
}

void write_execute_instructions(const ExecuteLayout& layout, ExecuteVertexMode mode, uint32_t world_matrix,
                                const uint16_t* indices, uint8_t* out) {
    // out is the start of the whole buffer, not of the instructions. The layout must be the one
    // the buffer was sized with, and indices must hold three entries for each of its triangles.
    Emitter e{out, layout.instruction_offset};
    emit_instructions(e, layout, mode, world_matrix, indices);
}

void write_execute_vertices(const SceneObject& o, ExecuteVertexMode mode, const uint32_t* colors,
                            int32_t view_width, int32_t view_height, uint8_t* out) {
    // The shared layout with at most the first stage's coordinates, then each vertex moved into place.
    DeviceVertexFormat format = device_vertex_format(o);
    // Each stage adds one pair of floats, 8 bytes: a format with 3 stages loses 16 bytes of
    // stride.
    if (format.stages > 1) format.stride -= 8 * uint32_t(format.stages - 1), format.stages = 1;
    // Kept between calls so that its memory is reused; two calls must therefore not run at the
    // same time.
    static std::vector<uint8_t> scratch;
    scratch.resize(size_t(o.vertex_count) * format.stride);
    write_device_vertices(o, format, view_width, view_height, scratch.data());
    const uint32_t position_floats = o.kind == OBJ_OVERLAY ? 4 : 6; // with reciprocal w, or with the normal
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        const uint8_t* v = scratch.data() + size_t(i) * format.stride;
        const uint32_t color = colors ? colors[i] : WHITE;
        const uint8_t* after = v + position_floats * 4;
        // Skipped because the colour written comes from colors. In an overlay with a diffuse
        // colour the coordinates thus start at byte 16 + 4 = 20.
        if (format.fvf & FVF_DIFFUSE) after += 4; // the shared layout's own colour
        float uv[2] = {0, 0};
        // Objects without a texture stage keep the zero coordinates, so the vertex still fills its
        // 32 bytes.
        if (format.stages > 0) std::memcpy(uv, after, 8);
        Emitter e{out, uint32_t(i) * EXEC_VERTEX_BYTES};
        // The mode must suit the object: the lit branch reads 24 bytes of position and normal,
        // while an overlay has only 16 bytes of position. execute_vertex_mode makes that match.
        if (mode == EXEC_LIT) {
            e.bytes(v, 24); // position and normal
        } else if (mode == EXEC_UNLIT) {
            e.bytes(v, 12);
            // This filler puts the colour at byte 16, the same place as in screen vertices.
            e.u32(0);
            e.u32(color);
            e.u32(NO_SPECULAR_NO_FOG);
        } else {
            e.bytes(v, 16); // pixels and reciprocal w
            e.u32(color);
            e.u32(NO_SPECULAR_NO_FOG);
        }
        e.bytes(uv, 8);
    }
}

// Gives the same byte order as EXEC_SCREEN does in write_execute_vertices, for vertices that are
// already in pixels. out needs 32 bytes for each vertex.
void write_screen_vertices(const ScreenVertex* vertices, int32_t count, uint8_t* out) {
    for (int32_t i = 0; i < count; ++i) {
        const ScreenVertex& v = vertices[i];
        Emitter e{out, uint32_t(i) * EXEC_VERTEX_BYTES};
        const float f[4] = {v.x, v.y, v.z, v.rhw};
        e.bytes(f, 16);
        e.u32(v.color);
        e.u32(NO_SPECULAR_NO_FOG);
        const float uv[2] = {v.u, v.v};
        e.bytes(uv, 8);
    }
}

void queue_state(std::vector<uint32_t>& list, uint32_t state, uint32_t value) {
    // The list holds pairs, so the search steps by two and compares states only, never values. A
    // repeated state keeps its first place and takes the new value: (2, 5) followed by (2, 9)
    // leaves just (2, 9).
    for (size_t i = 0; i < list.size(); i += 2)
        if (list[i] == state) {
            list[i + 1] = value;
            return;
        }
    list.push_back(state);
    list.push_back(value);
}

namespace {

// The fog kinds as the two modes ask for them (one of them is none).
void queue_fog_modes(ExecuteStates& s) {
    uint32_t vertex = s.vertex_fog_mode, table = s.table_fog_mode;
    // A vertex fog mode that is set wins over the table mode. With vertex 0 and table 3, the light
    // state gets 3 and the table state 0.
    if (s.table_fog_as_vertex) vertex = vertex ? vertex : table, table = 0;
    // Both states are queued whichever mode changed, because one change can move the fog from one
    // kind to the other.
    queue_state(s.light, EXEC_LIGHT_FOG_MODE, vertex);
    queue_state(s.render, RS_FOGTABLEMODE, table);
}

} // namespace

void queue_render_state(ExecuteStates& s, uint32_t state, uint32_t value) {
    switch (state) {
    case RS_AMBIENT: queue_state(s.light, EXEC_LIGHT_AMBIENT, value); return;
    case RS_FOGVERTEXMODE:
    case RS_FOGTABLEMODE:
        (state == RS_FOGVERTEXMODE ? s.vertex_fog_mode : s.table_fog_mode) = value;
        queue_fog_modes(s);
        return;
    case RS_WRAP0:
        // Bit 0 is the u direction and bit 1 the v direction: 2 turns U off and V on.
        queue_state(s.render, EXEC_RS_WRAP_U, value & 1);
        queue_state(s.render, EXEC_RS_WRAP_V, (value >> 1) & 1);
        return;
    // The fog range leaves the switch by break, not return, so that it is queued below as a render
    // state as well.
    case RS_FOGSTART: queue_state(s.light, EXEC_LIGHT_FOG_START, value); break;
    case RS_FOGEND: queue_state(s.light, EXEC_LIGHT_FOG_END, value); break;
    case RS_FOGDENSITY: queue_state(s.light, EXEC_LIGHT_FOG_DENSITY, value); break;
    default: break;
    }
    // The fog range states serve the table fog as well; below the stencil states both generations
    // number alike.
    if (state > 0 && state < LATER_RS_STENCIL_FIRST) queue_state(s.render, state, value);
}

namespace {

constexpr uint32_t TFP_NONE = 1, TFP_POINT = 2, TFP_LINEAR = 3, TFN_LINEAR = 2;
constexpr uint32_t OP_SELECT_ARG1 = 2, OP_MODULATE = 4, OP_ADD = 7;

// The older interface has one state for what later became two. Linear min with point mip gives
// EXEC_FILTER_MIP_LINEAR, point min with linear mip EXEC_FILTER_LINEAR_MIP_NEAREST; a mip value
// other than point or linear counts as no mip maps.
uint32_t texture_min_state(uint32_t min, uint32_t mip) {
    const bool linear = min == TFN_LINEAR;
    if (mip == TFP_POINT) return linear ? EXEC_FILTER_MIP_LINEAR : EXEC_FILTER_MIP_NEAREST;
    if (mip == TFP_LINEAR) return linear ? EXEC_FILTER_LINEAR_MIP_LINEAR : EXEC_FILTER_LINEAR_MIP_NEAREST;
    return linear ? EXEC_FILTER_LINEAR : EXEC_FILTER_NEAREST;
}

uint32_t texture_map_blend(uint32_t color_op, uint32_t alpha_op) {
    // The colour operation decides first; the alpha operation matters only when the colour is
    // neither selected nor added.
    if (color_op == OP_SELECT_ARG1) return EXEC_BLEND_DECAL;
    if (color_op == OP_ADD) return EXEC_BLEND_ADD;
    return alpha_op == OP_MODULATE ? EXEC_BLEND_MODULATE_ALPHA : EXEC_BLEND_MODULATE;
}

} // namespace

void queue_stage_state(ExecuteStates& s, int32_t stage, uint32_t state, uint32_t value) {
    if (stage != 0) return;
    switch (state) {
    case TSS_MAGFILTER: queue_state(s.render, EXEC_RS_TEXTURE_MAG, value); break;
    case TSS_MINFILTER:
    case TSS_MIPFILTER:
        (state == TSS_MINFILTER ? s.min_filter : s.mip_filter) = value;
        // Worked out from both remembered filters, so setting one keeps the effect of the other,
        // even if that was sent in an earlier execute.
        queue_state(s.render, EXEC_RS_TEXTURE_MIN, texture_min_state(s.min_filter, s.mip_filter));
        break;
    case TSS_COLOROP:
    case TSS_ALPHAOP:
        (state == TSS_COLOROP ? s.color_op : s.alpha_op) = value;
        queue_state(s.render, EXEC_RS_TEXTURE_MAP_BLEND, texture_map_blend(s.color_op, s.alpha_op));
        break;
    case TSS_ADDRESSU: queue_state(s.render, EXEC_RS_TEXTURE_ADDRESS, value); break;
    default: break;
    }
}

bool execute_states_pending(const ExecuteStates& s) {
    return !s.render.empty() || !s.light.empty() || !s.transform.empty();
}

// One pending render state alone gives 4 for the exit, 4 for the header and 8 for the pair: 16
// bytes.
uint32_t execute_states_bytes(const ExecuteStates& s) {
    uint32_t n = EXEC_HEADER_BYTES; // the exit
    for (const std::vector<uint32_t>* list : {&s.transform, &s.light, &s.render})
        if (!list->empty()) n += EXEC_HEADER_BYTES + uint32_t(list->size()) * 4;
    return n;
}

void write_execute_states(ExecuteStates& s, uint8_t* out) {
    Emitter e{out, 0};
    e.states(EXEC_STATE_TRANSFORM, s.transform);
    e.states(EXEC_STATE_LIGHT, s.light);
    e.states(EXEC_STATE_RENDER, s.render);
    e.header(EXEC_EXIT, 0, 0);
    // Only the lists are emptied. The remembered filters, operations and fog modes stay, as the
    // next change to one half of a pair needs the other half.
    s.transform.clear(), s.light.clear(), s.render.clear();
}

} // namespace kuvix
