// Execute buffers of the first Direct3D interfaces (type 4), written without a device: the vertices and
// instructions of an object's buffer, and the render, light and transform states that wait for the next
// execute, turned from the later interfaces' numbering (which the shared Direct3D states speak) into
// this generation's.
#pragma once
#include <cstdint>
#include <vector>

#include "engine3d/scene.h"

namespace kuvix {

struct ScreenVertex;

enum ExecuteOpcode : uint8_t {
    EXEC_TRIANGLE = 3,
    EXEC_STATE_TRANSFORM = 6,
    EXEC_STATE_LIGHT = 7,
    EXEC_STATE_RENDER = 8,
    EXEC_PROCESS_VERTICES = 9,
    EXEC_EXIT = 11,
};
// Every vertex kind of this generation takes 32 bytes; an instruction header 4, a state 8, a vertex
// processing record 16, a triangle 8 (three 16-bit vertex numbers and edge flags).
constexpr uint32_t EXEC_VERTEX_BYTES = 32, EXEC_HEADER_BYTES = 4, EXEC_STATE_BYTES = 8,
                   EXEC_PROCESS_BYTES = 16, EXEC_TRIANGLE_BYTES = 8;
constexpr uint32_t EXEC_TRIANGLES_PER_INSTRUCTION = 65535; // the header counts in 16 bits
constexpr uint16_t EXEC_EDGES_ENABLED = 0x0700;            // wireframe draws all three edges
// Transform states (the matrix handle follows) and light states.
constexpr uint32_t EXEC_TRANSFORM_WORLD = 1, EXEC_TRANSFORM_VIEW = 2, EXEC_TRANSFORM_PROJECTION = 3;
constexpr uint32_t EXEC_LIGHT_MATERIAL = 1, EXEC_LIGHT_AMBIENT = 2, EXEC_LIGHT_FOG_MODE = 4,
                   EXEC_LIGHT_FOG_START = 5, EXEC_LIGHT_FOG_END = 6, EXEC_LIGHT_FOG_DENSITY = 7;
// Render states of this generation that the later ones replaced by texture-stage states.
constexpr uint32_t EXEC_RS_TEXTURE_HANDLE = 1, EXEC_RS_TEXTURE_ADDRESS = 3, EXEC_RS_WRAP_U = 5,
                   EXEC_RS_WRAP_V = 6, EXEC_RS_TEXTURE_MAG = 17, EXEC_RS_TEXTURE_MIN = 18,
                   EXEC_RS_TEXTURE_MAP_BLEND = 21;
// Filters: nearest, linear, then with mip maps nearest, linear texels between nearest levels, nearest
// texels between blended levels, linear texels between blended levels.
constexpr uint32_t EXEC_FILTER_NEAREST = 1, EXEC_FILTER_LINEAR = 2, EXEC_FILTER_MIP_NEAREST = 3,
                   EXEC_FILTER_MIP_LINEAR = 4, EXEC_FILTER_LINEAR_MIP_NEAREST = 5,
                   EXEC_FILTER_LINEAR_MIP_LINEAR = 6;
constexpr uint32_t EXEC_BLEND_DECAL = 1, EXEC_BLEND_MODULATE = 2, EXEC_BLEND_MODULATE_ALPHA = 4,
                   EXEC_BLEND_ADD = 8;

// How an object's vertices reach the device, and the vertex processing that goes with each.
enum ExecuteVertexMode : int32_t {
    EXEC_LIT,    // position, normal, coordinates: transformed and lit (material, viewport lights)
    EXEC_UNLIT,  // position, colour, coordinates: transformed only
    EXEC_SCREEN, // pixels with reciprocal w, colour, coordinates: copied
};
constexpr uint32_t EXEC_PROCESS_FLAGS[3] = {0, 1, 2}; // transform and light, transform, copy

// Overlays are pixels; objects with vertex colours in use (the colour is not the material's under
// lighting) or drawn unlit keep their colours; the rest is lit. This generation lights no vertex
// colours, so lit objects with their own vertex colours keep them unlit.
ExecuteVertexMode execute_vertex_mode(const SceneObject& o, bool lighting);
// The colours the vertices carry (null: white): with lighting off those of device_colors (the object's
// own when it keeps them, else those the frame filled for it), else the object's own.
const uint32_t* execute_vertex_colors(const SceneObject& o, bool lighting);

// Where things lie in a buffer: vertices from 0, then the instructions.
struct ExecuteLayout {
    uint32_t vertex_count = 0, triangle_count = 0;
    bool world_transform = false; // the instructions load the world matrix first
    uint32_t instruction_offset = 0, instruction_bytes = 0, total_bytes = 0;
};
// The layout of a buffer of vertex_count vertices and triangle_count triangles; false when the vertices
// cannot be numbered in 16 bits or the buffer would pass 1 GB.
bool execute_layout(int64_t vertex_count, int64_t triangle_count, bool world_transform, ExecuteLayout& out);
// The instructions at out + layout.instruction_offset: the world matrix (when the layout has it), the
// vertex processing of mode, the triangles of indices (three a triangle) in instructions of at most
// 65535 whose triangles start on an 8-byte boundary, and the exit.
void write_execute_instructions(const ExecuteLayout& layout, ExecuteVertexMode mode, uint32_t world_matrix,
                                const uint16_t* indices, uint8_t* out);
// The object's vertices in mode at out (one coordinate pair, the first stage's), coloured by colors
// (null: white) where the mode has a colour.
void write_execute_vertices(const SceneObject& o, ExecuteVertexMode mode, const uint32_t* colors,
                            int32_t view_width, int32_t view_height, uint8_t* out);
void write_screen_vertices(const ScreenVertex* vertices, int32_t count, uint8_t* out);

// States waiting for the next execute, each once with its last value (pairs of state and value).
struct ExecuteStates {
    std::vector<uint32_t> render, light, transform;
    // What stage 0's texture states said so far: the older filter and blend states each join two.
    uint32_t min_filter = 2, mip_filter = 1, color_op = 4, alpha_op = 4;
    // This generation's table fog reads the depth of the transformed vertices, not the eye distance the
    // fog range is given in: with vertex fog at hand, table fog goes as vertex fog.
    bool table_fog_as_vertex = false;
    uint32_t vertex_fog_mode = 0, table_fog_mode = 0;
};
void queue_state(std::vector<uint32_t>& list, uint32_t state, uint32_t value);
// A render state in the later numbering: the states this generation shares pass unchanged, ambient
// light and vertex fog become light states (and table fog too, when it goes as vertex fog), the wrap
// flags of stage 0 the two wrap states; clipping,
// lighting, vertex colours, stencil and the rest have no state here and are dropped.
void queue_render_state(ExecuteStates& s, uint32_t state, uint32_t value);
// A texture-stage state in the later numbering: stage 0's filters, operations and u address become the
// older texture states; other stages and states do not exist here.
void queue_stage_state(ExecuteStates& s, int32_t stage, uint32_t state, uint32_t value);
bool execute_states_pending(const ExecuteStates& s);
// The bytes of the instructions for the pending states (with the exit).
uint32_t execute_states_bytes(const ExecuteStates& s);
// Writes them and empties the lists.
void write_execute_states(ExecuteStates& s, uint8_t* out);

} // namespace kuvix
