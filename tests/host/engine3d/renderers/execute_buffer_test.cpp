// Execute buffers of the first Direct3D interfaces, read back instruction by instruction: what the
// device would execute for an object, the vertex kinds, and the states translated from the later
// interfaces' numbering.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine3d/renderers/direct3d_states.h"
#include "engine3d/renderers/execute_buffer.h"
#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"
#include "foundation/memory.h"

namespace kuvix {
namespace {

// Decodes the raw bytes that the execute buffer writers produce and compares them with the mesh or
// states they came from. walk splits a byte range into Instruction records, whose offsets the
// tests then use to read operands straight from the buffer. The ExecuteVertices tests share one
// small mesh and look at single vertices as eight floats, so colours have to be compared as bit
// patterns. The ExecuteStates tests queue states in the later numbering and look up the translated
// pairs through held, or write them out and walk the result.
struct Instruction {
    uint32_t offset; // of the header
    uint8_t opcode, size;
    uint16_t count;
};

// Copies the bytes out instead of casting the pointer, since an operand need not lie on T's
// alignment. The value is taken in the byte order of the machine running the test.
template <class T> T read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The instructions from offset up to and with the exit; fails the test when they run past end.
std::vector<Instruction> walk(const uint8_t* buffer, uint32_t offset, uint32_t end) {
    std::vector<Instruction> out;
    // A header is read only when all of it fits before end. The step below is at least one header
    // long, even for a count of 0, so the loop cannot stand still.
    for (uint32_t at = offset; at + EXEC_HEADER_BYTES <= end;) {
        Instruction i{at, buffer[at], buffer[at + 1], read<uint16_t>(buffer + at + 2)};
        out.push_back(i);
        // Size is the bytes of one operand record and count the number of records: two triangles
        // of 8 bytes advance by the header plus 16. The product is taken in 32 bits because 255 *
        // 65535 does not fit in 16.
        at += EXEC_HEADER_BYTES + uint32_t(i.size) * i.count;
        if (i.opcode == EXEC_EXIT) {
            // Stopping exactly at end ties the bytes written to the size that was measured
            // beforehand; an exit that comes early fails here too.
            EXPECT_EQ(at, end) << "the exit ends the instructions";
            return out;
        }
    }
    // This failure does not stop the caller, which receives the partial list. Callers therefore
    // assert the list's size before they index into it.
    ADD_FAILURE() << "no exit before the end";
    return out;
}

TEST(ExecuteBuffer, ObjectInstructionsLoadTheWorldProcessTheVerticesAndAlignEveryTriangle) {
    struct Case {
        const char* what;
        int32_t vertices, triangles;
        bool world;
        ExecuteVertexMode mode;
    };
    // The last case needs several triangle instructions, because a count holds 65535 at most:
    // 140000 triangles take at least three.
    const Case cases[] = {
        {"a wall", 4, 2, true, EXEC_LIT},
        {"a screen quad without a world matrix", 4, 2, false, EXEC_SCREEN},
        {"an odd vertex count", 3, 1, true, EXEC_UNLIT},
        {"more triangles than one instruction counts", 61440, 140000, true, EXEC_LIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecuteLayout layout;
        ASSERT_TRUE(execute_layout(c.vertices, c.triangles, c.world, layout));
        // A vertex takes 32 bytes and the instructions follow the last one, so 4 vertices put the
        // first instruction at byte 128.
        EXPECT_EQ(layout.instruction_offset, uint32_t(c.vertices) * 32);
        std::vector<uint16_t> indices(size_t(c.triangles) * 3);
        // Scatters the vertex numbers while keeping them in range: with 4 vertices the sequence
        // runs 0, 3, 2, 1, 0, 3. Neighbouring triangles thus differ, and a shifted or repeated
        // triangle shows up in the comparison below.
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint16_t((i * 7919) % size_t(c.vertices));
        // The fill value marks bytes nobody wrote. The check on buffer[0] at the end relies on it
        // to see that the vertex area was not touched.
        std::vector<uint8_t> buffer(layout.total_bytes, 0xCD);
        write_execute_instructions(layout, c.mode, 77, indices.data(), buffer.data());
        std::vector<Instruction> list = walk(buffer.data(), layout.instruction_offset,
                                             layout.instruction_offset + layout.instruction_bytes);
        // Without a world matrix the shortest list is process vertices, one triangle instruction
        // and the exit.
        ASSERT_GE(list.size(), 3u);
        size_t next = 0;
        if (c.world) {
            const Instruction& w = list[next++];
            EXPECT_EQ(w.opcode, EXEC_STATE_TRANSFORM);
            EXPECT_EQ(read<uint32_t>(&buffer[w.offset + 4]), EXEC_TRANSFORM_WORLD);
            EXPECT_EQ(read<uint32_t>(&buffer[w.offset + 8]), 77u) << "the world matrix handle";
        }
        const Instruction& p = list[next++];
        ASSERT_EQ(p.opcode, EXEC_PROCESS_VERTICES);
        // The expected flags come from a table indexed by the mode, so the order of the modes and
        // of that table must agree.
        EXPECT_EQ(read<uint32_t>(&buffer[p.offset + 4]), EXEC_PROCESS_FLAGS[c.mode]);
        EXPECT_EQ(read<uint32_t>(&buffer[p.offset + 8]), 0u) << "from vertex 0 to place 0";
        EXPECT_EQ(read<uint32_t>(&buffer[p.offset + 12]), uint32_t(c.vertices));
        size_t triangle = 0;
        // Stops one short of the end so that the exit is left for the check after the loop.
        // Everything in between has to be a triangle instruction.
        for (; next + 1 < list.size(); ++next) {
            const Instruction& t = list[next];
            ASSERT_EQ(t.opcode, EXEC_TRIANGLE);
            ASSERT_EQ(t.size, EXEC_TRIANGLE_BYTES);
            // A triangle instruction with count 0 is a bare header that only moves the next one on
            // by 4 bytes. A header at byte 128 would put its triangles at 132; with padding first,
            // they start at 136. A run of 8-byte triangles ends on a multiple of 8 again, so a
            // following instruction needs its own padding.
            if (t.count == 0) continue; // padding
            EXPECT_EQ((t.offset + EXEC_HEADER_BYTES) % 8, 0u) << "triangles start on 8 bytes";
            // The triangle number carries on from one instruction to the next, so a triangle lost
            // or doubled where the list is split fails the index comparison.
            for (uint32_t k = 0; k < t.count; ++k, ++triangle) {
                // One record is 8 bytes: three 16-bit vertex numbers, then the 16-bit edge flags
                // at byte 6.
                const uint8_t* d = &buffer[t.offset + EXEC_HEADER_BYTES + k * 8];
                for (int32_t v = 0; v < 3; ++v)
                    ASSERT_EQ(read<uint16_t>(d + 2 * v), indices[triangle * 3 + size_t(v)]) << triangle;
                ASSERT_EQ(read<uint16_t>(d + 6), EXEC_EDGES_ENABLED);
            }
        }
        EXPECT_EQ(triangle, size_t(c.triangles)) << "every triangle once, in order";
        EXPECT_EQ(list.back().opcode, EXEC_EXIT);
        EXPECT_EQ(buffer[0], 0xCD) << "the vertices are left alone";
    }
}

TEST(ExecuteBuffer, LayoutsThatCannotBeNumberedOrHeldAreRefused) {
    ExecuteLayout layout;
    // A layout without triangles is valid, and 65535 vertices are still accepted.
    EXPECT_TRUE(execute_layout(65535, 0, true, layout));
    EXPECT_FALSE(execute_layout(65536, 1, true, layout)) << "vertex numbers are 16 bits";
    EXPECT_FALSE(execute_layout(-1, 1, true, layout));
    EXPECT_FALSE(execute_layout(3, -1, true, layout));
    // 2^28 triangles of 8 bytes make 2^31 bytes.
    EXPECT_FALSE(execute_layout(3, int64_t(1) << 28, true, layout)) << "2 GB of triangles";
    // 2^40 triangles make 2^43 bytes, whose low 32 bits are all zero. Arithmetic cut to 32 bits
    // would take this for an empty list and accept it.
    EXPECT_FALSE(execute_layout(3, int64_t(1) << 40, true, layout)) << "no 32-bit wrap";
}

// Gives each test a fresh scene with one triangle that has two coordinate sets and neither normals
// nor colours; tests add colours or change the kind themselves. Memory, renderer and scene are
// started in that order before the mesh is created, and the scene is shut down after each test.
class ExecuteVertices : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        renderer_reset();
        scene_start();
        const Vector3 p[3] = {{1, 2, 3}, {4, 5, 6}, {0, 0, 0}};
        const int32_t idx[3] = {0, 1, 2};
        mesh = create_mesh(3, p, 1, idx);
        const float uv[6] = {0.25f, 0.75f, 1, 0, 0, 1};
        set_texcoords(mesh, uv, 0);
        // The second set is all nines, a value found nowhere else in the mesh, so a writer that
        // picks the wrong stage is noticed at once. With two stages in the format, the older
        // vertex must still take stage 0.
        const float other[6] = {9, 9, 9, 9, 9, 9};
        set_texcoords(mesh, other, 1);
        object_at(mesh).stages_in_format = 2;
    }
    void TearDown() override { scene_shutdown(); }

    // Writes the whole object for a 640 by 480 view and returns vertex i as eight floats, so i
    // must be below the vertex count. Colour words come back as floats too and must go through
    // bits. Leaving colors null asks for white in the unlit layout.
    std::vector<float> vertex(ExecuteVertexMode mode, int32_t i, const uint32_t* colors = nullptr) {
        SceneObject& o = object_at(mesh);
        std::vector<uint8_t> out(size_t(o.vertex_count) * EXEC_VERTEX_BYTES);
        write_execute_vertices(o, mode, colors, 640, 480, out.data());
        std::vector<float> v(8);
        std::memcpy(v.data(), out.data() + size_t(i) * EXEC_VERTEX_BYTES, 32);
        return v;
    }
    // Colours cannot be compared as floats: white, 0xFFFFFFFF, is a NaN and equals nothing, not
    // even itself.
    static uint32_t bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
    // Object index of the triangle, -1 until SetUp has created it.
    int32_t mesh = -1;
};

TEST_F(ExecuteVertices, EachModeHasItsLayoutWithTheFirstStagesCoordinates) {
    std::vector<float> lit = vertex(EXEC_LIT, 1);
    EXPECT_EQ(lit, (std::vector<float>{4, 5, 6, 0, 0, 1, 1, 0})) << "position, the default normal, stage 0";
    // In the unlit layout floats 0 to 2 are the position, 4 the colour, 5 the specular and 6 to 7
    // the coordinates.
    std::vector<float> unlit = vertex(EXEC_UNLIT, 0);
    EXPECT_EQ((std::vector<float>{unlit[0], unlit[1], unlit[2]}), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(bits(unlit[4]), 0xFFFFFFFFu) << "no vertex colours: white";
    EXPECT_EQ(bits(unlit[5]), 0xFF000000u) << "no specular, no fog";
    EXPECT_EQ((std::vector<float>{unlit[6], unlit[7]}), (std::vector<float>{0.25f, 0.75f}));

    SceneObject& o = object_at(mesh);
    o.vertex_argb = geometry_alloc<uint32_t>(3);
    o.unlit_argb = geometry_alloc<uint32_t>(3);
    // The object's own colours rise with the vertex number, so vertex 2 must give 0x80102032. The
    // second array holds one different colour throughout, which tells the two sources apart.
    for (int32_t i = 0; i < 3; ++i)
        o.vertex_argb[i] = 0x80102030u + uint32_t(i), o.unlit_argb[i] = 0xFF00FF00u;
    unlit = vertex(EXEC_UNLIT, 2, o.vertex_argb);
    EXPECT_EQ(bits(unlit[4]), 0x80102032u);
    EXPECT_EQ((std::vector<float>{unlit[6], unlit[7]}), (std::vector<float>{0, 1}))
        << "the coordinates follow the colour";
    unlit = vertex(EXEC_UNLIT, 2, o.unlit_argb);
    EXPECT_EQ(bits(unlit[4]), 0xFF00FF00u) << "the colours asked for, not the object's own";
    EXPECT_EQ((std::vector<float>{unlit[6], unlit[7]}), (std::vector<float>{0, 1}));
    lit = vertex(EXEC_LIT, 2);
    EXPECT_EQ((std::vector<float>{lit[6], lit[7]}), (std::vector<float>{0, 1}))
        << "lit vertices carry no colour";
}

TEST_F(ExecuteVertices, LightingOffTakesTheColoursFilledForItUnlessTheObjectKeepsItsOwn) {
    SceneObject& o = object_at(mesh);
    EXPECT_EQ(execute_vertex_colors(o, false), nullptr) << "white";
    o.vertex_argb = geometry_alloc<uint32_t>(3);
    // With no separately filled array, the object's own colours serve even when lighting is off.
    EXPECT_EQ(execute_vertex_colors(o, false), o.vertex_argb);
    o.unlit_argb = geometry_alloc<uint32_t>(3);
    o.color_mode = 0;
    EXPECT_EQ(execute_vertex_colors(o, false), o.vertex_argb) << "colour mode 0 keeps its own";
    o.color_mode = 1;
    // Now both arrays exist. Outside colour mode 0 the lighting flag decides: off takes the filled
    // array, on takes the object's own.
    EXPECT_EQ(execute_vertex_colors(o, false), o.unlit_argb);
    EXPECT_EQ(execute_vertex_colors(o, true), o.vertex_argb);
}

TEST_F(ExecuteVertices, OverlaysArePixelsWithReciprocalW) {
    SceneObject& o = object_at(mesh);
    o.kind = OBJ_OVERLAY;
    o.positions[0] = {0.5f, 0.5f, 0};
    std::vector<float> v = vertex(EXEC_SCREEN, 0);
    // Overlay positions have their origin at the screen's centre with y upwards. x becomes (0.5 +
    // 0.5) * 640 - 0.5 = 639.5 and y becomes (0.5 - 0.5) * 480 - 0.5 = -0.5. The half pixel is
    // there because these Direct3D versions put pixel centres on whole coordinates.
    EXPECT_FLOAT_EQ(v[0], 639.5f);
    EXPECT_FLOAT_EQ(v[1], -0.5f);
    EXPECT_EQ(v[3], 1.0f);
    EXPECT_EQ(bits(v[4]), 0xFFFFFFFFu);
    EXPECT_EQ((std::vector<float>{v[6], v[7]}), (std::vector<float>{0.25f, 0.75f}));
}

TEST_F(ExecuteVertices, TheModeFollowsLightingAndWhoseColourIsUsed) {
    SceneObject& o = object_at(mesh);
    EXPECT_EQ(execute_vertex_mode(o, true), EXEC_LIT);
    EXPECT_EQ(execute_vertex_mode(o, false), EXEC_UNLIT);
    o.vertex_argb = geometry_alloc<uint32_t>(3);
    o.color_mode = 0;
    // Own colours in mode 0 win over lighting, as a lit vertex has no room for a colour.
    EXPECT_EQ(execute_vertex_mode(o, true), EXEC_UNLIT) << "the object's own vertex colours stay";
    o.color_mode = 2;
    EXPECT_EQ(execute_vertex_mode(o, true), EXEC_LIT) << "under lighting the colour is the material's";
    EXPECT_EQ(execute_vertex_mode(o, false), EXEC_UNLIT);
    // The overlay kind is decided before lighting: the same object gave EXEC_LIT with lighting on
    // a few lines above.
    o.kind = OBJ_OVERLAY;
    EXPECT_EQ(execute_vertex_mode(o, true), EXEC_SCREEN);
}

// The value a list holds for state, or -1.
int64_t held(const std::vector<uint32_t>& list, uint32_t state) {
    // The list holds state and value in turn, hence the step of 2. The 64-bit result keeps -1
    // apart from a stored 0xFFFFFFFF. Only the first match is returned, so a state queued twice
    // shows up in the list's size, not here.
    for (size_t i = 0; i < list.size(); i += 2)
        if (list[i] == state) return list[i + 1];
    return -1;
}

TEST(ExecuteStates, RenderStatesPassDropOrBecomeLightStates) {
    ExecuteStates s;
    queue_render_state(s, RS_CULLMODE, 1);
    queue_render_state(s, RS_CULLMODE, 3);
    queue_render_state(s, RS_STENCILENABLE, 1);
    queue_render_state(s, RS_TEXTUREFACTOR, 5);
    queue_render_state(s, RS_LIGHTING, 1);
    queue_render_state(s, RS_CLIPPING, 1);
    queue_render_state(s, RS_AMBIENT, 0xFF336699);
    queue_render_state(s, RS_FOGVERTEXMODE, 3);
    queue_render_state(s, RS_FOGSTART, 0x3F800000);
    // Value 2 has bit 0 clear and bit 1 set, which gives wrap U 0 and wrap V 1. The value 3 for
    // the next stage must have no effect; otherwise U would read 1.
    queue_render_state(s, RS_WRAP0, 2);
    queue_render_state(s, RS_WRAP0 + 1, 3);
    EXPECT_EQ(held(s.render, RS_CULLMODE), 3) << "once, with the last value";
    // Each state takes two entries. The vertex fog mode queued above also produces a table fog
    // mode entry, while stencil, texture factor, lighting and clipping add nothing to this list.
    EXPECT_EQ(s.render.size(), 2u * 5) << "cull, table fog mode and start, the two wrap states";
    EXPECT_EQ(held(s.render, RS_FOGSTART), 0x3F800000) << "table fog";
    EXPECT_EQ(held(s.render, EXEC_RS_WRAP_U), 0);
    EXPECT_EQ(held(s.render, EXEC_RS_WRAP_V), 1);
    EXPECT_EQ(held(s.light, EXEC_LIGHT_AMBIENT), 0xFF336699);
    EXPECT_EQ(held(s.light, EXEC_LIGHT_FOG_MODE), 3);
    EXPECT_EQ(held(s.light, EXEC_LIGHT_FOG_START), 0x3F800000) << "vertex fog";
    EXPECT_TRUE(s.transform.empty());
}

TEST(ExecuteStates, TableFogGoesAsVertexFogWhenTheDeviceHasIt) {
    struct Case {
        bool as_vertex;
        uint32_t vertex_mode, table_mode; // in the order the fog parameters set them
        int64_t light_mode, render_table_mode;
    };
    // In the second case the table mode 0 arrives after vertex mode 3 and must not switch the
    // vertex fog off again. In the first, table mode 3 moves to the light state and the render
    // state stays 0. Without the flag each mode stays in its own list.
    const Case cases[] = {
        {true, 0, 3, 3, 0}, {true, 3, 0, 3, 0}, {true, 0, 0, 0, 0}, {false, 0, 3, 0, 3}, {false, 3, 0, 3, 0},
    };
    for (const Case& c : cases) {
        ExecuteStates s;
        // Set before anything is queued, because states are translated while they are being
        // queued.
        s.table_fog_as_vertex = c.as_vertex;
        queue_render_state(s, RS_FOGVERTEXMODE, c.vertex_mode);
        queue_render_state(s, RS_FOGTABLEMODE, c.table_mode);
        EXPECT_EQ(held(s.light, EXEC_LIGHT_FOG_MODE), c.light_mode)
            << c.as_vertex << c.vertex_mode << c.table_mode;
        EXPECT_EQ(held(s.render, RS_FOGTABLEMODE), c.render_table_mode);
    }
}

TEST(ExecuteStates, StageZerosFiltersAndOperationsJoinIntoTheOlderTextureStates) {
    struct Filter {
        uint32_t min, mip, expected;
    };
    // Minification point 1 / linear 2; mip filter none 1, point 2, linear 3.
    const Filter filters[] = {{1, 1, EXEC_FILTER_NEAREST},
                              {2, 1, EXEC_FILTER_LINEAR},
                              {1, 2, EXEC_FILTER_MIP_NEAREST},
                              {2, 2, EXEC_FILTER_MIP_LINEAR},
                              {1, 3, EXEC_FILTER_LINEAR_MIP_NEAREST},
                              {2, 3, EXEC_FILTER_LINEAR_MIP_LINEAR}};
    for (const Filter& f : filters) {
        ExecuteStates s;
        // Two separate states feed one older state, so the second call has to remember the first.
        // Minification 1 with mip 3 gives EXEC_FILTER_LINEAR_MIP_NEAREST: linear between levels,
        // nearest within a level.
        queue_stage_state(s, 0, TSS_MINFILTER, f.min);
        queue_stage_state(s, 0, TSS_MIPFILTER, f.mip);
        EXPECT_EQ(held(s.render, EXEC_RS_TEXTURE_MIN), f.expected) << f.min << " " << f.mip;
    }
    struct Blend {
        uint32_t color_op, alpha_op, expected;
    };
    const Blend blends[] = {{4, 4, EXEC_BLEND_MODULATE_ALPHA},
                            {4, 2, EXEC_BLEND_MODULATE},
                            {2, 2, EXEC_BLEND_DECAL},
                            {7, 4, EXEC_BLEND_ADD}};
    for (const Blend& b : blends) {
        ExecuteStates s;
        // The alpha operation goes first, so the colour operation must combine with one already
        // stored. Colour operation 4 becomes MODULATE_ALPHA with alpha operation 4, but plain
        // MODULATE with 2.
        queue_stage_state(s, 0, TSS_ALPHAOP, b.alpha_op);
        queue_stage_state(s, 0, TSS_COLOROP, b.color_op);
        EXPECT_EQ(held(s.render, EXEC_RS_TEXTURE_MAP_BLEND), b.expected) << b.color_op << " " << b.alpha_op;
    }
    ExecuteStates s;
    queue_stage_state(s, 0, TSS_MAGFILTER, 1);
    queue_stage_state(s, 0, TSS_ADDRESSU, 3);
    queue_stage_state(s, 0, TSS_MIPMAPLODBIAS, 7);
    queue_stage_state(s, 1, TSS_COLOROP, 7);
    queue_stage_state(s, 1, TSS_MAGFILTER, 2);
    EXPECT_EQ(held(s.render, EXEC_RS_TEXTURE_MAG), 1) << "stage 1 does not reach stage 0";
    EXPECT_EQ(held(s.render, EXEC_RS_TEXTURE_ADDRESS), 3);
    EXPECT_EQ(s.render.size(), 4u) << "no mip bias and no second stage here";
}

TEST(ExecuteStates, PendingStatesBecomeOneInstructionEachAndAreThenGone) {
    ExecuteStates s;
    EXPECT_FALSE(execute_states_pending(s));
    queue_state(s.transform, EXEC_TRANSFORM_VIEW, 2);
    queue_state(s.transform, EXEC_TRANSFORM_PROJECTION, 3);
    queue_state(s.light, EXEC_LIGHT_MATERIAL, 9);
    queue_render_state(s, RS_ZENABLE, 1);
    queue_state(s.render, EXEC_RS_TEXTURE_HANDLE, 4);
    ASSERT_TRUE(execute_states_pending(s));
    // Measured before writing, because writing empties the lists and the size would then cover
    // only the exit.
    const uint32_t bytes = execute_states_bytes(s);
    std::vector<uint8_t> buffer(bytes + 8, 0xCD);
    write_execute_states(s, buffer.data());
    EXPECT_EQ(buffer[bytes], 0xCD) << "nothing written past the measured bytes";
    std::vector<Instruction> list = walk(buffer.data(), 0, bytes);
    ASSERT_EQ(list.size(), 4u);
    const uint8_t opcodes[] = {EXEC_STATE_TRANSFORM, EXEC_STATE_LIGHT, EXEC_STATE_RENDER, EXEC_EXIT};
    const uint16_t counts[] = {2, 1, 2, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].opcode, opcodes[i]);
        EXPECT_EQ(list[i].count, counts[i]);
    }
    // Skips the 4-byte header and the first 8-byte pair, the depth state, to reach the second
    // pair. This also fixes the order: states are written as they were queued.
    EXPECT_EQ(read<uint32_t>(&buffer[list[2].offset + 4 + 8]), EXEC_RS_TEXTURE_HANDLE);
    EXPECT_EQ(read<uint32_t>(&buffer[list[2].offset + 4 + 12]), 4u);
    EXPECT_FALSE(execute_states_pending(s));
    // With nothing pending, the exit alone remains.
    EXPECT_EQ(execute_states_bytes(s), EXEC_HEADER_BYTES);
}

} // namespace
} // namespace kuvix
