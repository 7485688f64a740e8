// Frames drawn over a recording renderer and a fake clock: what is drawn, in which order, with which
// states; the projection, level of detail, sorting, caching, timing and the light pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/elements.h"
#include "engine3d/frame.h"
#include "engine3d/frame_shadows.h"
#include "foundation/memory.h"

namespace kuvix {
namespace {

struct Recorded {
    std::vector<int32_t> drawn; // dev_draw_object, by object index
    std::vector<int32_t> lights;
    int64_t calls = 0; // every recorded slot
};
Recorded g_rec;
double g_now = 0;

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        renderer_reset();
        g_renderer.dev_draw_object = [](SceneObject* o) { g_rec.drawn.push_back(o->self), ++g_rec.calls; };
        g_renderer.dev_set_light = [](int32_t i, LightRecord*) { g_rec.lights.push_back(i), ++g_rec.calls; };
        g_renderer.dev_set_material = [](MaterialEntry*) { ++g_rec.calls; };
        g_renderer.dev_fill_mode = [] { ++g_rec.calls; };
        g_renderer.dev_lighting = [] { ++g_rec.calls; };
        g_renderer.dev_shade_mode = [] { ++g_rec.calls; };
        g_renderer.dev_cull_mode = [](int32_t) { ++g_rec.calls; };
        g_renderer.dev_color_op = [](int32_t, int32_t, int32_t, int32_t) { ++g_rec.calls; };
        g_renderer.dev_alpha_op = [](int32_t, int32_t, int32_t, int32_t) { ++g_rec.calls; };
        g_renderer.dev_depth_write = [](bool) { ++g_rec.calls; };
        g_renderer.dev_depth_func = [](int32_t) { ++g_rec.calls; };
        g_renderer.dev_blend = [](SceneObject*) { ++g_rec.calls; };
        g_renderer.dev_disable_stage = [](int32_t) { ++g_rec.calls; };
        g_frame_clock = [] { return g_now; };
        g_now = 0;
        g_rec = Recorded{};
        frame_scene_start();
        g_view = ViewState{};
        g_caps = RendererCaps{};
        g_render_state = RenderState{};
        g_view.view_active = true;
        g_view.active_type = RENDERER_D3D7;
        g_view.rect = ViewRect{0, 0, 640, 480};
        g_view.last_frame_stamp = 1; // a view start
        lighting_off();
    }
    void TearDown() override {
        frame_shutdown();
        renderer_reset();
        g_view = ViewState{};
        g_caps = RendererCaps{};
    }
    static void lighting_off() { g_frame.settings.lighting = false; }
    static std::vector<int32_t> frame() {
        g_rec.drawn.clear();
        render_frame(true);
        return g_rec.drawn;
    }
};

TEST_F(FrameTest, ProjectionFollowsTheModeTheRendererAndTheNearLimit) {
    struct Case {
        double front, back;
        int32_t mode;
        bool opengl;
        float m0, m5, m10, m11, m14, m15;
    };
    // 640 x 480: r = 0.75. Perspective D3D near 1: h = 1/4, far 100.
    const double h = 0.25, gl_h = 0.5, tiny = 1.0 / 128;
    const Case CASES[] = {
        {1, 100, 0, false, 1.75f, float(1 / 0.75 + 1), float(100 / (100 - h)), 1, float(-100 / (100 - h) * h),
         0},
        {1, 100, 0, true, 1.75f, float(1 / 0.75 + 1), float(100 / (100 - gl_h)), 1,
         float(-100 / (100 - gl_h) * gl_h), 0},
        {100, 1, 2, false, 1.75f, float(1 / 0.75 + 1), float(-100 / (100 - h)), -1,
         float(-100 / (100 - h) * h), 0},
        {1, 100, 1, false, 1.75f, float(1 / 0.75 + 1), float(1 / (100 - h)), 0, float(-1 / (100 - h) * h), 1},
        {1, 100, 1, true, 1.75f, float(1 / 0.75 + 1), float(2 / (100 - gl_h / 2)), 0,
         float(-1 - 2 / (100 - gl_h / 2) * gl_h / 2), 1},
        // Front 0: the near distance is 1/128.
        {0, 100, 0, false, float(tiny * 1.75), float(tiny * (1 / 0.75 + 1)), float(100 / (100 - tiny / 4)), 1,
         float(-100 / (100 - tiny / 4) * tiny / 4), 0},
    };
    for (const Case& c : CASES) {
        Matrix4 m = build_projection(c.front, c.back, c.mode, 640, 480, c.opengl);
        SCOPED_TRACE(testing::Message()
                     << c.front << " " << c.back << " mode " << c.mode << " gl " << c.opengl);
        EXPECT_FLOAT_EQ(m.m[0], c.m0);
        EXPECT_FLOAT_EQ(m.m[5], c.m5);
        EXPECT_FLOAT_EQ(m.m[10], c.m10);
        EXPECT_FLOAT_EQ(m.m[11], c.m11);
        EXPECT_FLOAT_EQ(m.m[14], c.m14);
        EXPECT_FLOAT_EQ(m.m[15], c.m15);
    }
}

TEST_F(FrameTest, SortKeysSaturateAndBucketsSortFarthestFirstStably) {
    EXPECT_EQ(sort_key(1e30, 1, 100), 2147483647);
    EXPECT_EQ(sort_key(std::nan(""), 1, 100), 2147483647);
    EXPECT_EQ(sort_key(99.0 * 99.0, 1, 100), 67108864);
    // Transparent walls in group 10 (sorted): red made first at z 1, blue at 0, then two at equal depth.
    int32_t red = build_wall();
    set_translation(red, 0, 0, 1);
    int32_t blue = build_wall();
    int32_t twin1 = build_wall(), twin2 = build_wall();
    set_translation(twin1, 0, 0, 3);
    set_translation(twin2, 0, 0, 3);
    for (int32_t o : {red, blue, twin1, twin2}) set_blend(o, 54), object_at(o).zgroup = 10;
    std::vector<int32_t> order = frame();
    // Traversal meets the newest first (head of the root's children); equal keys keep that order.
    EXPECT_EQ(order, (std::vector<int32_t>{twin2, twin1, red, blue}));
    // Without the sort flag the traversal order stands.
    g_frame.settings.zsort[10] = false;
    EXPECT_EQ(frame(), (std::vector<int32_t>{twin2, twin1, blue, red}));
}

TEST_F(FrameTest, LevelOfDetailDrawsExactlyOneLevelAtTheBoundary) {
    // Camera at (0, 0, -2): both levels at the origin are at d^2 = 4.
    for (double distance : {2.0, 2.0001}) {
        int32_t fine = build_wall(), coarse = build_wall();
        ASSERT_TRUE(set_lod_object(fine, coarse));
        SceneObject& f = object_at(fine);
        f.lod_distance = distance;
        f.lod_max_dist2 = float(distance * distance);
        object_at(coarse).lod_min_dist2 = f.lod_max_dist2;
        std::vector<int32_t> drawn = frame();
        EXPECT_EQ(drawn, (std::vector<int32_t>{distance == 2.0 ? coarse : fine})) << distance;
        delete_object(fine);
    }
}

TEST_F(FrameTest, FrustumAndVisibilitySkipSubtrees) {
    int32_t group = create_object();
    int32_t inside = build_wall();
    link_object(group, inside);
    int32_t behind = build_wall();
    set_translation(behind, 0, 0, -10);
    EXPECT_EQ(frame(), (std::vector<int32_t>{inside}));
    object_at(group).visible = 0;
    EXPECT_TRUE(frame().empty());
}

TEST_F(FrameTest, UnchangedStatesCostNothingAndAClonedCubeOneDraw) {
    int32_t cube = build_cube(true, true);
    frame();
    g_frame.refresh_countdown = 1000; // no periodic re-send inside the measurement
    frame();
    int64_t before = g_rec.calls;
    frame();
    int64_t one = g_rec.calls - before;
    clone_subtree(cube);
    frame();
    before = g_rec.calls;
    frame();
    EXPECT_EQ(g_rec.calls - before, one + 1);
    EXPECT_EQ(g_rec.drawn.size(), 2u);
}

TEST_F(FrameTest, TimingGivesTheRateAndClampsALateFrame) {
    for (int i = 0; i < 50; ++i) {
        g_now += 0.01;
        frame();
    }
    EXPECT_NEAR(g_frame.elapsed, 0.01, 1e-9);
    EXPECT_EQ(g_frame.speed, 100);
    EXPECT_TRUE(g_view.fast_frames);
    g_now += 2;
    frame();
    EXPECT_DOUBLE_EQ(g_frame.elapsed, 0.25);
    // The next frame measures from the late one, not from the one before it.
    g_now += 0.01;
    frame();
    EXPECT_NEAR(g_frame.elapsed, 0.01, 1e-9);
    // A frame drawn without presenting leaves the timing alone.
    g_now += 5;
    render_frame(false);
    EXPECT_NEAR(g_frame.elapsed, 0.01, 1e-9);
}

TEST_F(FrameTest, LightingOffColoursLeaveTheVertexColoursAlone) {
    int32_t wall = build_wall();
    SceneObject& o = object_at(wall);
    o.vertex_argb = geometry_alloc<uint32_t>(4);
    for (int i = 0; i < 4; ++i) o.vertex_argb[i] = 0xFF00FF00u;
    o.diffuse = 0x0000FF; // red
    o.color_mode = 2;
    frame();
    const SceneObject& d = object_at(wall);
    ASSERT_NE(d.unlit_argb, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.vertex_argb[i], 0xFF00FF00u);
        EXPECT_EQ(d.unlit_argb[i], 0xFFFF0000u);
    }
    // Normals that give corners vertices of their own carry the unlit colours along.
    int32_t sphere = build_surface(SURFACE_SPHERE, 6, 0);
    frame();
    int32_t before = object_at(sphere).vertex_count;
    generate_normals(sphere, 0);
    const SceneObject& g = object_at(sphere);
    ASSERT_GT(g.vertex_count, before);
    for (int32_t i = 0; i < g.vertex_count; ++i) ASSERT_EQ(g.unlit_argb[i], 0xFFFFFFFFu) << i;
    frame();
}

TEST_F(FrameTest, AMeshOverTheLimitThatCannotSplitIsNotSplitEveryFrame) {
    g_caps.max_vertices = 128;
    g_scene.split_threshold = 128;
    // 200 vertices in one octant: the split cannot cut it.
    std::vector<Vector3> p(200);
    for (int i = 0; i < 200; ++i) p[size_t(i)] = Vector3{1.0f + i * 0.01f, 1, 1};
    std::vector<int32_t> idx;
    for (int i = 0; i + 2 < 200; ++i) idx.insert(idx.end(), {i, i + 1, i + 2});
    int32_t mesh = create_mesh(200, p.data(), int32_t(idx.size() / 3), idx.data());
    std::vector<Vector3> n(200, Vector3{0, 0, -1});
    set_normals(mesh, n.data());
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(frame().empty());
    EXPECT_FALSE(object_at(mesh).is_split);
    EXPECT_FALSE(object_at(mesh).split_pending);
    EXPECT_FALSE(object_at(mesh).in_dirty_list);
}

TEST_F(FrameTest, TheLightPassTellsARemovedLightOnceThenSkipsIt) {
    frame();
    int32_t light = object_at(2).light_index;
    g_rec.lights.clear();
    remove_light(light);
    frame();
    frame();
    EXPECT_EQ(g_rec.lights, (std::vector<int32_t>{light}));
}

TEST_F(FrameTest, TheRenderersReadTheFramesValuesFromTheRenderState) {
    build_wall();
    g_frame.settings.scene_color = -1;
    g_frame.settings.fog_color = 0x808080;
    g_frame.settings.fog_mode = 6;
    frame();
    Matrix4 expected = build_projection(1, 100, 0, 640, 480, false);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g_render_state.projection.m[i], expected.m[i]) << i;
    EXPECT_FALSE(g_render_state.lighting); // the global switch is off in these tests
    EXPECT_TRUE(g_render_state.solid);
    EXPECT_EQ(g_render_state.scene_color, -1);
    EXPECT_TRUE(g_render_state.fog_color_set);
    EXPECT_EQ(g_render_state.fog_mode, 2);
    EXPECT_TRUE(g_render_state.fog_vertex);
    // An OpenGL view gets its own projection at the next frame.
    g_view.active_type = RENDERER_GL_ARRAYS;
    frame();
    EXPECT_EQ(g_render_state.projection.m[10], build_projection(1, 100, 0, 640, 480, true).m[10]);
}

TEST_F(FrameTest, ACubeLitFromAboveCastsOneFanThroughItsBottomRim) {
    int32_t cube = build_cube(true, true);
    process_dirty_list();
    object_at(cube).shadow_vector = Vector3{0, -10, 0};
    const ShadowFans* fans = shadow_volume(cube);
    ASSERT_NE(fans, nullptr);
    ASSERT_EQ(fans->counts, (std::vector<int32_t>{6}));
    EXPECT_FLOAT_EQ(fans->vertices[0].y, -10); // the apex
    for (size_t i = 1; i < 6; ++i) EXPECT_FLOAT_EQ(fans->vertices[i].y, -0.5f) << i;
    // The loop closes on its first vertex.
    EXPECT_FLOAT_EQ(fans->vertices[5].x, fans->vertices[1].x);
    EXPECT_FLOAT_EQ(fans->vertices[5].z, fans->vertices[1].z);
    // A clone shares the edge data and gets the same fans; a new light vector rebuilds them.
    int32_t twin = clone_object(cube);
    process_dirty_list();
    object_at(twin).shadow_vector = Vector3{0, -10, 0};
    EXPECT_EQ(shadow_volume(twin)->vertices.size(), fans->vertices.size());
    object_at(cube).shadow_vector = Vector3{10, 0, 0};
    EXPECT_FLOAT_EQ(shadow_volume(cube)->vertices[0].x, 10);
    // Turned a quarter about z under the same shadow vector (a directional light): the apex turns in
    // the cube's own space, and the fans with it.
    set_rotation(cube, 0, 0, std::acos(-1.0) / 2);
    process_dirty_list();
    object_at(cube).shadow_vector = Vector3{10, 0, 0}; // as the frame finds it again
    const Vector3 apex = shadow_volume(cube)->vertices[0];
    EXPECT_NEAR(std::fabs(apex.y), 10, 1e-4);
    EXPECT_NEAR(apex.x, 0, 1e-4);
}

TEST_F(FrameTest, StencilShadowsDrawEachVolumeTwiceThenOneOverlay) {
    static std::vector<std::string> events;
    events.clear();
    g_renderer.dev_draw_shadow_volume = [](SceneObject* o) {
        events.push_back("volume " + std::to_string(o->self));
    };
    g_renderer.dev_draw_shadow_overlay = [] { events.push_back("overlay"); };
    g_renderer.dev_stencil_enable = [](bool on) { events.push_back(on ? "stencil on" : "stencil off"); };
    g_renderer.dev_fill_mode = [] { events.push_back(g_render_state.solid ? "solid" : "wireframe"); };
    g_renderer.dev_alpha_test = [](SceneObject* o) {
        events.push_back(o->alpha_test ? "alpha on" : "alpha off");
    };
    g_caps.has_stencil = true;
    g_view.shadows_usable = true;
    // A wireframe, alpha-tested caster: the shadow's fans and overlay are filled and not tested.
    int32_t cube = build_cube(true, true);
    SceneObject& o = object_at(cube);
    o.shadow_range = 5, o.casts_shadow = 1;
    o.solid = 0;
    o.alpha_test = 1, o.alpha_ref_byte = 230, o.alpha_ref = 0.9;
    frame();
    std::string v = "volume " + std::to_string(cube);
    EXPECT_EQ(events, (std::vector<std::string>{"wireframe", "alpha on", "solid", "alpha off", "stencil on",
                                                v, v, "overlay", "stencil off"}));
    EXPECT_TRUE(g_view.stencil_dirty);
    // Without a light record in use nothing is cast.
    events.clear();
    remove_light(object_at(2).light_index);
    frame();
    EXPECT_EQ(events, (std::vector<std::string>{"wireframe", "alpha on"})) << "the cube alone";
}

TEST_F(FrameTest, NothingIsDrawnWithoutAView) {
    build_wall();
    g_view.view_active = false;
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(g_rec.calls, 0);
}

} // namespace
} // namespace kuvix
