// The older Direct3D devices without a device: where the states of the shared operations go, the one
// texture stage of version 5, its vertex records and the shadow fan vertices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine3d/renderers/direct3d_legacy_states.h"
#include "engine3d/renderers/direct3d_states.h"
#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"
#include "foundation/memory.h"

namespace kuvix {
namespace {

// Checks, without a device, the translation from the version 7 state numbering and the shared
// scene objects to what the version 5 and 6 interfaces accept. Render states are sorted by target,
// while stage states go through d3d5_stage_state, which keeps the filters in an object passed from
// call to call. The D3D5Vertices tests build one triangle and examine the records written for it
// in the lit, unlit and overlay layouts. The last test covers the word layout of shadow fan
// vertices.
TEST(LegacyStates, RenderStatesOfVersion7GoWhereTheOlderVersionHasThem) {
    struct Case {
        int32_t version;
        uint32_t state;
        LegacyTarget target;
        uint32_t number;
    };
    // The same state can fare differently by version: stencil, texture factor and wrap states
    // remain render states under version 6 but are dropped under version 5. RS_WRAP0 + 7 tries the
    // upper end of the wrap range, not just its first state.
    const Case cases[] = {
        {6, RS_LIGHTING, TO_LIGHTING, 0},
        {6, RS_AMBIENT, TO_LIGHT_STATE, 2},
        {6, RS_COLORVERTEX, TO_LIGHT_STATE, 8},
        {5, RS_COLORVERTEX, TO_LIGHT_STATE, 8},
        {6, RS_CLIPPING, TO_NOTHING, 0},
        {6, RS_FOGVERTEXMODE, TO_NOTHING, 0},
        {6, RS_NORMALIZENORMALS, TO_NOTHING, 0},
        {6, RS_DIFFUSEMATERIALSOURCE, TO_NOTHING, 0},
        {6, RS_STENCILFUNC, TO_RENDER_STATE, RS_STENCILFUNC},
        {6, RS_TEXTUREFACTOR, TO_RENDER_STATE, RS_TEXTUREFACTOR},
        {6, RS_WRAP0 + 7, TO_RENDER_STATE, RS_WRAP0 + 7},
        {5, RS_STENCILENABLE, TO_NOTHING, 0},
        {5, RS_TEXTUREFACTOR, TO_NOTHING, 0},
        {5, RS_WRAP0, TO_NOTHING, 0},
        {5, RS_ZENABLE, TO_RENDER_STATE, RS_ZENABLE},
        {5, RS_RANGEFOGENABLE, TO_RENDER_STATE, RS_RANGEFOGENABLE},
    };
    for (const Case& c : cases) {
        LegacyState s = legacy_render_state(c.version, c.state);
        EXPECT_EQ(s.target, c.target) << "version " << c.version << " state " << c.state;
        // The number means something only for these two targets; the zeros in the other rows are
        // fillers and go unchecked.
        if (c.target == TO_LIGHT_STATE || c.target == TO_RENDER_STATE) {
            EXPECT_EQ(s.number, c.number) << c.state;
        }
    }
}

TEST(LegacyStates, Version5CombinesTheMinificationAndMipFiltersOfStage0) {
    // Shared by all steps on purpose: it holds the last minification and mip filter, and each call
    // changes one of them and recombines both. The steps therefore depend on their order.
    D3D5StageFilters filters;
    struct Step {
        uint32_t state, value, texture_min;
    };
    // Filters point 1 / linear 2; mip none 1 / point 2 / linear 3.
    const Step steps[] = {
        {TSS_MINFILTER, 1, 1}, // nearest
        {TSS_MINFILTER, 2, 2}, // linear
        {TSS_MIPFILTER, 2, 5}, // linear, nearest mip level
        {TSS_MIPFILTER, 3, 6}, // linear between linear mip levels
        {TSS_MINFILTER, 1, 4}, // nearest, linear between mip levels
        {TSS_MIPFILTER, 2, 3}, // nearest of the nearest level
        {TSS_MIPFILTER, 1, 1}, // mip maps off again
    };
    for (const Step& s : steps) {
        uint32_t state = 0, value = 0;
        ASSERT_TRUE(d3d5_stage_state(filters, 0, s.state, s.value, state, value));
        EXPECT_EQ(state, RS5_TEXTUREMIN);
        EXPECT_EQ(value, s.texture_min) << "after state " << s.state << " = " << s.value;
    }
}

TEST(LegacyStates, Version5MapsStage0OntoRenderStatesAndDropsTheRest) {
    struct Case {
        int32_t stage;
        uint32_t state, value;
        bool mapped;
        uint32_t render_state, render_value;
    };
    // Colour operations are renumbered, as 4 becomes 2 and 7 becomes 8, whereas the other mapped
    // states keep their value. The last row repeats the first one's state on stage 1, where it
    // must be refused.
    const Case cases[] = {
        {0, TSS_MAGFILTER, 2, true, RS5_TEXTUREMAG, 2},
        {0, TSS_ADDRESSU, 3, true, RS5_TEXTUREADDRESSU, 3},
        {0, TSS_ADDRESSV, 2, true, RS5_TEXTUREADDRESSV, 2},
        {0, TSS_MIPMAPLODBIAS, 0x3F800000, true, RS5_MIPMAPLODBIAS, 0x3F800000},
        {0, TSS_COLOROP, 4, true, RS5_TEXTUREMAPBLEND, 2},  // modulate
        {0, TSS_COLOROP, 2, true, RS5_TEXTUREMAPBLEND, 1},  // the texture alone: decal
        {0, TSS_COLOROP, 7, true, RS5_TEXTUREMAPBLEND, 8},  // add
        {0, TSS_COLOROP, 13, true, RS5_TEXTUREMAPBLEND, 3}, // blend by the texture's alpha
        {0, TSS_COLOROP, 1, false, 0, 0},                   // disabled: the texture is unbound instead
        {0, TSS_ALPHAOP, 4, false, 0, 0},
        {0, TSS_TEXCOORDINDEX, 0, false, 0, 0},
        {1, TSS_MAGFILTER, 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        // New for each case, so that no filter carries over from the row before.
        D3D5StageFilters filters;
        uint32_t state = 0, value = 0;
        EXPECT_EQ(d3d5_stage_state(filters, c.stage, c.state, c.value, state, value), c.mapped)
            << "stage " << c.stage << " state " << c.state << " = " << c.value;
        // A false result means there is nothing to set, so the two outputs are not looked at.
        if (!c.mapped) continue;
        EXPECT_EQ(state, c.render_state) << c.state;
        EXPECT_EQ(value, c.render_value) << c.state << " = " << c.value;
    }
}

// Starts memory, renderer and scene, then creates one triangle with a single coordinate set and no
// normals or colours of its own. Its second corner at (0.5, 0.5) falls on the edge of the screen
// when the object is treated as an overlay.
class D3D5Vertices : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        renderer_reset();
        scene_start();
        const Vector3 corners[3] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 0, 2}};
        const int32_t indices[3] = {0, 1, 2};
        index = create_mesh(3, corners, 1, indices);
        const float uv[6] = {0.25f, 0.75f, 1, 0, 0, 1};
        set_texcoords(index, uv, 0);
    }
    void TearDown() override { scene_shutdown(); }

    // Converts the whole object for a 640 by 480 view; record i belongs to vertex i.
    std::vector<D3D5Vertex> vertices(D3D5VertexKind kind) {
        std::vector<D3D5Vertex> out;
        write_d3d5_vertices(object_at(index), kind, 640, 480, out);
        return out;
    }
    // The words w3 to w5 change meaning with the record kind: a normal in lit records, a reserved
    // word, colour and specular in unlit ones, and reciprocal w followed by the colour in
    // overlays. They are stored as integers, so float contents are recovered by copying the bits.
    static float as_float(uint32_t w) {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // Object index of the triangle, -1 until SetUp has run.
    int32_t index = -1;
};

TEST_F(D3D5Vertices, TheRecordFollowsLightingColoursAndOverlays) {
    SceneObject& o = object_at(index);
    EXPECT_EQ(d3d5_vertex_kind(o, true, false), D3D5_VERTEX) << "the device lights it";
    // The last argument says whether the object's own colours are to be used; they call for the
    // unlit record even with lighting on.
    EXPECT_EQ(d3d5_vertex_kind(o, true, true), D3D5_LVERTEX) << "its own colours";
    EXPECT_EQ(d3d5_vertex_kind(o, false, false), D3D5_LVERTEX);
    o.kind = OBJ_OVERLAY;
    EXPECT_EQ(d3d5_vertex_kind(o, true, false), D3D5_TLVERTEX);
}

TEST_F(D3D5Vertices, LitRecordsCarryTheNormalAndStage0Coordinates) {
    SceneObject& o = object_at(index);
    o.normals = geometry_alloc<Vector3>(3);
    for (int32_t i = 0; i < 3; ++i) o.normals[i] = {0.6f, 0, -0.8f};
    // Vertex 0 gets a normal unlike the others, so a record filled from the wrong vertex fails.
    // All these normals have unit length: 0.36 + 0.64 = 1.
    o.normals[0] = {0, 0.6f, 0.8f};
    std::vector<D3D5Vertex> v = vertices(D3D5_VERTEX);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2].x, 1.0f);
    EXPECT_EQ(v[2].z, 2.0f);
    EXPECT_EQ(as_float(v[0].w3), o.normals[0].x);
    EXPECT_EQ(as_float(v[0].w4), o.normals[0].y);
    EXPECT_EQ(as_float(v[0].w5), o.normals[0].z);
    EXPECT_EQ(v[0].u, 0.25f);
    EXPECT_EQ(v[0].v, 0.75f);
}

TEST_F(D3D5Vertices, UnlitRecordsAreWhiteUnlessTheObjectHasColours) {
    std::vector<D3D5Vertex> v = vertices(D3D5_LVERTEX);
    EXPECT_EQ(v[1].w3, 0u) << "reserved";
    EXPECT_EQ(v[1].w4, 0xFFFFFFFFu);
    EXPECT_EQ(v[1].u, 1.0f);
    SceneObject& o = object_at(index);
    o.vertex_argb = geometry_alloc<uint32_t>(3);
    // Adding the vertex number gives each record its own colour, and vertex 2 must read
    // 0x80102032.
    for (uint32_t i = 0; i < 3; ++i) o.vertex_argb[i] = 0x80102030u + i;
    v = vertices(D3D5_LVERTEX);
    EXPECT_EQ(v[2].w4, 0x80102032u);
    EXPECT_EQ(v[2].w5, 0u) << "no specular";
    EXPECT_EQ(v[2].u, 0.0f) << "the coordinates follow the colour";
    EXPECT_EQ(v[2].v, 1.0f);
}

TEST_F(D3D5Vertices, OverlayRecordsArePixelsWithReciprocalW) {
    SceneObject& o = object_at(index);
    o.kind = OBJ_OVERLAY;
    std::vector<D3D5Vertex> v = vertices(D3D5_TLVERTEX);
    // The origin lies at the screen's centre: 0.5 * 640 - 0.5 = 319.5 and 0.5 * 480 - 0.5 = 239.5.
    EXPECT_FLOAT_EQ(v[0].x, 319.5f);
    EXPECT_FLOAT_EQ(v[0].y, 239.5f);
    EXPECT_FLOAT_EQ(v[1].x, 639.5f);
    // y runs downwards in pixels, so the upper edge at 0.5 becomes (0.5 - 0.5) * 480 - 0.5 = -0.5.
    EXPECT_FLOAT_EQ(v[1].y, -0.5f);
    EXPECT_EQ(v[1].z, 0.0f);
    EXPECT_EQ(as_float(v[1].w3), 1.0f);
    EXPECT_EQ(v[1].w4, 0xFFFFFFFFu);
}

TEST(ShadowFanVertices, PositionsAloneOrWithTheShadowColour) {
    ShadowFans fans;
    fans.vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // One fan made of all three vertices.
    fans.counts = {3};
    std::vector<uint32_t> out;
    write_shadow_fan_vertices(fans, false, out);
    // Three words per vertex without a colour, so word 4 is the y of the second vertex.
    ASSERT_EQ(out.size(), 9u);
    float f;
    std::memcpy(&f, &out[4], 4);
    EXPECT_EQ(f, 5.0f);
    // Writes into the vector already in use. The size of 12 below shows that the earlier 9 words
    // are replaced, not added to.
    write_shadow_fan_vertices(fans, true, out);
    ASSERT_EQ(out.size(), 12u);
    // With a colour each vertex takes four words: word 8 is the x of the third vertex, and the
    // colours are words 3, 7 and 11.
    std::memcpy(&f, &out[8], 4);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(out[3], 0xAA808080u);
    EXPECT_EQ(out[11], 0xAA808080u);
}

} // namespace
} // namespace kuvix
