// What the Direct3D renderers share, checked without a device: 16-bit indices, vertex layouts, texture
// formats, the states they set, and reading a locked surface back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "engine3d/frame_shadows.h"
#include "engine3d/renderers/device_geometry.h"
#include "engine3d/renderers/direct3d_states.h"
#include "engine3d/renderers/frame_capture.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"
#include "foundation/memory.h"

namespace kuvix {
namespace {

// Builds small meshes in a fresh scene, turns them into device indices and vertex bytes, and reads
// single values back at offsets worked out from the layout. Texture format choice and surface
// conversion are checked as plain functions on literal input. The state tests put recording
// functions into g_d3d_states, let fill_direct3d_states fill a renderer table, then call its slots
// and compare what arrived in the global maps and lists. Those recordings and the g_caps and
// g_render_state settings are shared globals, so the state fixture resets them before each of its
// tests.
class DeviceGeometry : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once, and googletest then skips the test body, so
        // no mesh is built without the allocator.
        ASSERT_TRUE(memory_init());
        renderer_reset();
        scene_start();
    }
    void TearDown() override { scene_shutdown(); }

    // A strip of vertex_count vertices with one triangle per three vertices.
    int32_t mesh(int32_t vertex_count) {
        std::vector<Vector3> p(static_cast<size_t>(vertex_count));
        for (int32_t i = 0; i < vertex_count; ++i) p[size_t(i)] = {float(i), float(i % 7), 0};
        std::vector<int32_t> idx;
        // Steps by three, so no two triangles share a vertex, and one or two left-over vertices
        // stay unindexed: 61440 and 61441 vertices both give 20480 triangles.
        for (int32_t i = 0; i + 2 < vertex_count; i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
        return create_mesh(vertex_count, p.data(), int32_t(idx.size() / 3), idx.data());
    }
};

// Two limits apply: the device's own, passed as the second argument, and a fixed 61440 vertices
// that holds even when the device claims 65536. The vertex count decides, not the indices used:
// vertex 61440 of the large mesh is in no triangle, yet the object is refused.
TEST_F(DeviceGeometry, ObjectsBeyond61440VerticesGetNo16BitIndices) {
    int32_t small = mesh(61440), large = mesh(61441);
    const uint16_t* indices = device_indices_of(object_at(small), 65536);
    ASSERT_NE(indices, nullptr);
    // Triangle 20479 is the last of 20480, and its third corner is vertex 3 * 20479 + 2 = 61439.
    EXPECT_EQ(indices[3 * 20479 + 2], 61439) << "the last vertex keeps its index";
    EXPECT_EQ(device_indices_of(object_at(large), 65536), nullptr) << "its indices would wrap";
    EXPECT_EQ(device_indices_of(object_at(small), 1000), nullptr) << "nor beyond what the device draws";
}

// Clones form a ring around one geometry. Slot 0 of renderer_private belongs to the ring, so a
// handle set through one member shows in the other, while slot 1 belongs to the single object.
// make_geometry_unique takes an object out of the ring, and it must then drop the shared index
// copy and the slot 0 handle without disturbing the remaining members.
TEST_F(DeviceGeometry, ClonesShareTheIndexCopyAndTheDeviceHandle) {
    int32_t a = mesh(9);
    int32_t b = clone_object(a);
    const uint16_t* indices = device_indices_of(object_at(a), 61440);
    EXPECT_EQ(object_at(b).device_indices, indices);
    int handle = 0;
    set_ring_handle(object_at(b), 0, &handle);
    EXPECT_EQ(object_at(a).renderer_private[0], &handle);
    make_geometry_unique(b);
    EXPECT_EQ(object_at(b).device_indices, nullptr);
    EXPECT_EQ(object_at(a).device_indices, indices) << "the source keeps its copy";
    // The shadow volume in slot 1 is each object's own: a clone starts without one (else both would
    // release it), and leaving the ring keeps it.
    int shadow = 0;
    object_at(a).renderer_private[1] = &shadow;
    int32_t c = clone_object(a);
    EXPECT_EQ(object_at(c).renderer_private[1], nullptr);
    make_geometry_unique(a);
    EXPECT_EQ(object_at(a).renderer_private[0], nullptr);
    EXPECT_EQ(object_at(a).renderer_private[1], &shadow);
    // The slot points at a local of this test, so it is emptied before TearDown shuts the scene
    // down.
    object_at(a).renderer_private[1] = nullptr;
}

// With both arrays present, colour mode 0 selects the object's own colours and mode 2 the unlit
// ones. With one array present, that one is written, and with neither the layout has no colour
// field at all.
TEST_F(DeviceGeometry, VerticesCarryTheirOwnColoursOrThoseFilledForDrawingUnlit) {
    const uint32_t OWN = 0xFF00FF00u, UNLIT = 0xFFFF0000u;
    struct Case {
        const char* what;
        bool own, unlit;
        int32_t color_mode;
        uint32_t expected; // 0: no colour in the vertices
    } cases[] = {
        {"nothing to carry", false, false, 2, 0},
        {"a coloured object drawn unlit", false, true, 2, UNLIT},
        {"own colours in colour mode 0 win", true, true, 0, OWN},
        {"own colours under a colour of the object", true, true, 2, UNLIT},
        {"own colours, never drawn unlit", true, false, 1, OWN},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        int32_t m = mesh(3);
        SceneObject& o = object_at(m);
        o.color_mode = k.color_mode;
        if (k.own) o.vertex_argb = geometry_alloc<uint32_t>(3);
        if (k.unlit) o.unlit_argb = geometry_alloc<uint32_t>(3);
        for (int32_t i = 0; i < 3; ++i) {
            if (k.own) o.vertex_argb[i] = OWN;
            if (k.unlit) o.unlit_argb[i] = UNLIT;
        }
        DeviceVertexFormat f = device_vertex_format(o);
        // 0x040 is the diffuse colour bit of a Direct3D vertex format. It is compared in both
        // directions, so a colour field nobody filled fails as well.
        ASSERT_EQ((f.fvf & 0x040u) != 0, k.expected != 0);
        if (!k.expected) continue;
        std::vector<uint8_t> out(size_t(f.stride) * 3);
        write_device_vertices(o, f, 640, 480, out.data());
        uint32_t color;
        // Reads the third vertex. Its colour follows 12 bytes of position and 12 of normal, hence
        // offset 24.
        std::memcpy(&color, out.data() + 2 * f.stride + 24, 4);
        EXPECT_EQ(color, k.expected);
    }
}

// Fans for the stencil buffer need positions only (0x002); the others add a diffuse colour
// (0x042), which sits right after the 12 position bytes.
TEST_F(DeviceGeometry, ShadowFansArePositionsOrGreyVertices) {
    ShadowFans fans;
    fans.vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    fans.counts = {3};
    for (bool stencil : {true, false}) {
        SCOPED_TRACE(stencil);
        DeviceVertexFormat f = shadow_vertex_format(stencil);
        EXPECT_EQ(f.fvf, stencil ? 0x002u : 0x042u);
        std::vector<uint8_t> out(size_t(f.stride) * 3);
        write_shadow_vertices(fans, f, out.data());
        float v[3];
        std::memcpy(v, out.data() + 2 * f.stride, sizeof v);
        EXPECT_EQ(v[2], 9.0f);
        if (stencil) continue;
        uint32_t color;
        std::memcpy(&color, out.data() + f.stride + 12, 4);
        // Alpha 2/3 of 255 is 170, or 0xAA, and 0.5 of 255 is 127.5, rounded up to 0x80.
        EXPECT_EQ(color, 0xAA808080u) << "grey 0.5 at alpha 2/3";
    }
}

// The format word grows with the object: 0x002 position, 0x010 normal, 0x040 colour, and the
// number of texture coordinate sets from bit 8 up. The stride has to grow in step, because the
// writer and the device both find fields by it.
TEST_F(DeviceGeometry, VertexLayoutsFollowWhatTheObjectHas) {
    int32_t m = mesh(3);
    SceneObject& o = object_at(m);
    DeviceVertexFormat f = device_vertex_format(o);
    EXPECT_EQ(f.fvf, 0x012u) << "position and normal";
    EXPECT_EQ(f.stride, 24u);
    const float uv[6] = {0, 1, 2, 3, 4, 5};
    set_texcoords(m, uv, 0);
    // Two stages are asked for although coordinates were set just once, so the writer has to fill
    // the second set from the first.
    o.stages_in_format = 2;
    o.vertex_argb = geometry_alloc<uint32_t>(3);
    for (int32_t i = 0; i < 3; ++i) o.vertex_argb[i] = 0xFF000000u + uint32_t(i);
    f = device_vertex_format(o);
    EXPECT_EQ(f.fvf, 0x012u | 0x040u | (2u << 8));
    EXPECT_EQ(f.stride, 24u + 4 + 16);
    std::vector<uint8_t> out(size_t(f.stride) * 3);
    write_device_vertices(o, f, 640, 480, out.data());
    // The stride of 44 bytes is 11 floats: position in 0 to 2, normal in 3 to 5, colour in 6, then
    // two coordinate pairs from 7. Vertex 1 is read, whose x is 1 and whose coordinates are (2,
    // 3).
    float v[11];
    std::memcpy(v, out.data() + f.stride, sizeof v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[5], 1.0f) << "a missing normal points along z";
    uint32_t color;
    // The colour's raw bits lie in a float slot, so they are copied out; converting the float's
    // value would give a different number.
    std::memcpy(&color, &v[6], 4);
    EXPECT_EQ(color, 0xFF000001u);
    EXPECT_EQ(v[7], 2.0f);
    EXPECT_EQ(v[9], 2.0f) << "stage 1 repeats stage 0's coordinates";
    EXPECT_EQ(v[10], 3.0f);
}

// Format 0x004 is a position already in pixels plus a reciprocal w, 16 bytes in all. Overlay
// coordinates run from -0.5 to 0.5 around the centre: x becomes (x + 0.5) * 640 - 0.5 and y
// becomes (0.5 - y) * 480 - 0.5, so (0.5, 0.5) lands on (639.5, -0.5). The half pixel matches
// older Direct3D, where pixel centres lie on whole coordinates.
TEST_F(DeviceGeometry, OverlaysArePreTransformedToPixels) {
    int32_t m = mesh(3);
    SceneObject& o = object_at(m);
    o.kind = OBJ_OVERLAY;
    o.positions[0] = {0, 0, 0};
    o.positions[1] = {0.5f, 0.5f, 0};
    DeviceVertexFormat f = device_vertex_format(o);
    EXPECT_EQ(f.fvf, 0x004u);
    std::vector<uint8_t> out(size_t(f.stride) * 3);
    write_device_vertices(o, f, 640, 480, out.data());
    float v[8];
    std::memcpy(v, out.data(), 4 * 4);
    std::memcpy(v + 4, out.data() + f.stride, 4 * 4);
    EXPECT_FLOAT_EQ(v[0], 319.5f) << "the centre of the view";
    EXPECT_FLOAT_EQ(v[1], 239.5f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    EXPECT_FLOAT_EQ(v[4], 639.5f);
    EXPECT_FLOAT_EQ(v[5], -0.5f) << "y grows downwards";
}

TEST(TextureFormats, TheFirstAvailableInOrder) {
    // Builds the availability list indexed by format number; formats not named stay unavailable.
    auto offer = [](std::initializer_list<DeviceTextureFormat> formats) {
        std::vector<bool> v(TF_COUNT, false);
        for (auto f : formats) v[size_t(f)] = true;
        return v;
    };
    struct Case {
        const char* what;
        bool transparent, low_memory;
        double smooth;
        std::vector<bool> available;
        int32_t format;
    };
    // The order depends on the need, not on what is richest: an opaque picture takes R5G6B5
    // although A8R8G8B8 is offered, and little memory rules out the 32-bit format even at
    // smoothing 2. A transparent picture still accepts a format without alpha when nothing else
    // exists, and -1 means no format fits.
    const Case cases[] = {
        {"opaque", false, false, 1, offer({TF_A8R8G8B8, TF_R5G6B5, TF_A4R4G4B4}), TF_R5G6B5},
        {"transparent with the default smoothing", true, false, 1,
         offer({TF_A8R8G8B8, TF_R5G6B5, TF_A4R4G4B4}), TF_A4R4G4B4},
        {"transparent and smoothed", true, false, 2, offer({TF_A8R8G8B8, TF_A4R4G4B4}), TF_A8R8G8B8},
        {"little memory", true, true, 2, offer({TF_A8R8G8B8, TF_A1R5G5B5}), TF_A1R5G5B5},
        {"only a 24-bit format", true, false, 2, offer({TF_R8G8B8}), TF_R8G8B8},
        {"none", false, false, 1, offer({}), -1},
    };
    for (const Case& c : cases) {
        // vector<bool> packs its elements into bits and cannot be passed as a bool array, so the
        // flags are copied into one.
        bool available[TF_COUNT];
        for (int32_t i = 0; i < TF_COUNT; ++i) available[i] = c.available[size_t(i)];
        EXPECT_EQ(choose_texture_format(c.transparent, c.low_memory, c.smooth, available), c.format)
            << c.what;
    }
    EXPECT_EQ(texel_layout_of(TF_X8R8G8B8), TEXELS_A8R8G8B8);
    EXPECT_EQ(texel_layout_of(TF_R8G8B8), TEXELS_BGR);
}

// The arguments are bit count, then alpha, green and blue masks. Among the 16-bit formats green
// tells 5-6-5 (0x07E0) from 5-5-5 (0x03E0), and alpha then separates A1R5G5B5 from X1R5G5B5. A
// depth with no matching format gives -1.
TEST(TextureFormats, ClassifiedByBitsAndMasks) {
    EXPECT_EQ(classify_texture_format(16, 0xF000, 0x00F0, 0x000F), TF_A4R4G4B4);
    EXPECT_EQ(classify_texture_format(16, 0, 0x07E0, 0x001F), TF_R5G6B5);
    EXPECT_EQ(classify_texture_format(16, 0x8000, 0x03E0, 0x001F), TF_A1R5G5B5);
    EXPECT_EQ(classify_texture_format(16, 0, 0x03E0, 0x001F), TF_X1R5G5B5);
    EXPECT_EQ(classify_texture_format(32, 0, 0xFF00, 0xFF), TF_X8R8G8B8);
    EXPECT_EQ(classify_texture_format(8, 0, 0, 0), -1);
}

// The maps keep just the last value sent for a state, while the two lists below keep each call in
// order, so repeated clears can be counted.
std::map<uint32_t, uint32_t> g_render_states;
std::map<std::pair<int32_t, uint32_t>, uint32_t> g_stage_states;
std::vector<std::pair<uint32_t, uint32_t>> g_clears;
std::vector<uint32_t> g_quads;

class Direct3DStatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        g_render_states.clear(), g_stage_states.clear();
        g_caps = RendererCaps{};
        g_render_state = RenderState{};
        // The lambdas capture nothing and therefore record into the globals above. The numbers
        // after them describe the pretended device; the filter test relies on 1 standing for no
        // mip filter and 2 for point.
        g_d3d_states = {[](uint32_t s, uint32_t v) { g_render_states[s] = v; },
                        [](int32_t stage, uint32_t s, uint32_t v) {
                            g_stage_states[{stage, s}] = v;
                        },
                        [](uint32_t flags, uint32_t argb) {
                            g_clears.push_back({flags, argb});
                        },
                        [](uint32_t argb, bool) { g_quads.push_back(argb); },
                        [] {},
                        1,
                        2,
                        3,
                        32,
                        true};
        g_clears.clear(), g_quads.clear();
        fill_direct3d_states(table);
    }
    RendererTable table = renderer_defaults();
};

// The object's blend digits are not Direct3D's constants: 8 has to arrive as 7 and 6 as 9.
TEST_F(Direct3DStatesTest, BlendDigitsReachTheDeviceAsConstantsByName) {
    SceneObject o{};
    o.src_blend = 8, o.dst_blend = 6, o.blend_on = 1;
    table.dev_blend(&o);
    EXPECT_EQ(g_render_states[RS_SRCBLEND], 7u) << "destination alpha";
    EXPECT_EQ(g_render_states[RS_DESTBLEND], 9u) << "destination colour";
    EXPECT_EQ(g_render_states[RS_ALPHABLENDENABLE], 1u);
    // Emptied first, so that any state sent by the second call would show.
    g_render_states.clear();
    g_caps.can_blend = false;
    table.dev_blend(&o);
    EXPECT_TRUE(g_render_states.empty()) << "nothing without blending";
}

TEST_F(Direct3DStatesTest, CullingFiltersAndDepth) {
    // The order is not straight: mode 0 is no culling (1), mode 1 culls counter-clockwise faces
    // (3) and mode 2 clockwise ones (2).
    const uint32_t cull[3] = {1, 3, 2};
    for (int32_t c = 0; c < 3; ++c) {
        table.dev_cull_mode(c);
        EXPECT_EQ(g_render_states[RS_CULLMODE], cull[c]) << c;
    }
    g_render_state.min_filter[2] = 0;
    table.dev_min_mip_filter(2);
    EXPECT_EQ((g_stage_states[{2, TSS_MINFILTER}]), 1u);
    EXPECT_EQ((g_stage_states[{2, TSS_MIPFILTER}]), 2u) << "point mip filter with min off";
    g_render_state.mip_filter[2] = 0;
    table.dev_min_mip_filter(2);
    EXPECT_EQ((g_stage_states[{2, TSS_MIPFILTER}]), 1u) << "this device numbers no mip filter 1";
    // Depth function 0 switches the test off and also sets the comparison to always (8); 4
    // switches it back on with less-or-equal.
    table.dev_depth_func(0);
    EXPECT_EQ(g_render_states[RS_ZENABLE], 0u);
    EXPECT_EQ(g_render_states[RS_ZFUNC], 8u);
    table.dev_depth_func(4);
    EXPECT_EQ(g_render_states[RS_ZENABLE], 1u);
    EXPECT_EQ(g_render_states[RS_ZFUNC], 4u);
}

// Without greater-or-equal the comparison becomes greater (5) and the reference stays 128, so a
// pixel of alpha exactly 128 is rejected on such a device.
TEST_F(Direct3DStatesTest, AlphaTestFallsBackToGreater) {
    SceneObject o{};
    o.alpha_test = 1, o.alpha_ref_byte = 128;
    g_caps.alpha_greater_equal = false;
    table.dev_alpha_test(&o);
    EXPECT_EQ(g_render_states[RS_ALPHAREF], 128u);
    EXPECT_EQ(g_render_states[RS_ALPHAFUNC], 5u);
}

TEST_F(Direct3DStatesTest, ClearsFollowTheSceneColour) {
    using Clears = std::vector<std::pair<uint32_t, uint32_t>>;
    const uint32_t all = D3D_CLEAR_TARGET | D3D_CLEAR_ZBUFFER;
    g_caps.has_stencil = true;
    g_view.stencil_dirty = true;
    // Scene colours hold red in the low byte, Direct3D's ARGB holds it in bits 16 to 23, so
    // 0x000000FF is cleared as 0xFFFF0000.
    g_render_state.scene_color = 0x000000FF; // red
    table.dev_clear();
    table.dev_clear();
    EXPECT_EQ(g_clears, (Clears{{all | D3D_CLEAR_STENCIL, 0xFFFF0000u}, {all, 0xFFFF0000u}}))
        << "the stencil buffer only while it is dirty";
    g_clears.clear();
    g_render_state.scene_color = -1;
    table.dev_clear();
    g_render_state.scene_color = -2;
    table.dev_clear();
    // Two calls leave one entry: at -2 the device's clear is not called at all.
    EXPECT_EQ(g_clears, (Clears{{D3D_CLEAR_ZBUFFER, 0}})) << "-1 keeps the colour, -2 keeps colour and depth";
    g_clears.clear();
    // The scene colour is still -2 here, yet depth is cleared: a background texture takes
    // precedence, and its quad covers the colour buffer in place of a colour clear.
    g_render_state.background_texture = 3;
    table.dev_clear();
    EXPECT_EQ(g_quads, (std::vector<uint32_t>{0xFFFFFFFFu}));
    EXPECT_EQ(g_clears, (Clears{{D3D_CLEAR_ZBUFFER, 0}}));
    EXPECT_EQ(g_render_states[RS_DIFFUSEMATERIALSOURCE], 0u)
        << "the material is the source again after the quad";
}

// Output starts with the bottom row as R, G, B, A, with alpha forced to 255 even where the unused
// byte is 0. Each call replaces the previous contents of the vector.
TEST(SurfaceReadBack, RowsTurnBottomUpInEveryLayout) {
    // Two rows of one pixel each, top row first, with a pitch wider than the row.
    const uint8_t xrgb[16] = {0x30, 0x20, 0x10, 0, 0, 0, 0, 0, 0x03, 0x02, 0x01, 0, 0, 0, 0, 0};
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(surface_to_rgba(xrgb, 8, SURFACE_XRGB8888, 1, 2, rgba));
    EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3, 255, 0x10, 0x20, 0x30, 255}));
    const uint16_t rgb565[2] = {0xF800, 0x07E0};
    ASSERT_TRUE(surface_to_rgba(reinterpret_cast<const uint8_t*>(rgb565), 2, SURFACE_RGB565, 1, 2, rgba));
    // Full 5-bit and 6-bit channels both widen to 255, so pure red and pure green come back
    // exactly.
    EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 255, 0, 255, 255, 0, 0, 255}));
    EXPECT_FALSE(surface_to_rgba(xrgb, 8, SURFACE_UNKNOWN, 1, 2, rgba));
}

} // namespace
} // namespace kuvix
